#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <functional>
#include <libsecret/secret.h>
#include <map>
#include <thread>

#include "VelunorPlatform/Linux/common/Security/secret_service_store.hpp"
#include "VelunorPlatform/Security/security_status.hpp"
#include "VelunorShellSupport/secret_store_enclave.hpp"
#include "VelunorShellSupport/secret_store_keychain.hpp"
#include "desktop.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

namespace Key = KeychainKey;
namespace SecStatus = SecurityStatus;

PropertyListDictionary address(const std::string& service, const std::string& account = "device") {
  desktop();
  return {{std::string(Key::kSecClass), PropertyList::text(std::string(KeychainClass::kSecClassGenericPassword))},
          {std::string(Key::kSecAttrService), PropertyList::text(service)},
          {std::string(Key::kSecAttrAccount), PropertyList::text(account)},
          {std::string(Key::kSecAttrSynchronizable), PropertyList::boolean(false)},
          {std::string(Key::kSecUseDataProtectionKeychain), PropertyList::boolean(false)}};
}

PropertyListDictionary with(PropertyListDictionary query, std::string_view key, PropertyList value) {
  query.insert_or_assign(std::string(key), std::move(value));
  return query;
}

PropertyList bytes(std::string_view text) { return PropertyList::data(PropertyList::Data(text.begin(), text.end())); }

// The data of every item at the address, as the item store asks for them.
std::vector<std::string> stored(Keychain& keychain, const PropertyListDictionary& query, OSStatus* status = nullptr) {
  std::optional<PropertyList> result;
  auto asked = with(with(with(query, Key::kSecReturnData, PropertyList::boolean(true)), Key::kSecReturnPersistentRef,
                         PropertyList::boolean(true)),
                    Key::kSecMatchLimit, PropertyList::integer(2));
  const auto answer = keychain.itemCopyMatching(asked, result);
  if (status != nullptr) *status = answer;
  std::vector<std::string> texts;
  if (answer != SecStatus::success) return texts;
  for (const auto& item : *result->as<PropertyListArray>()) {
    const auto& fields = *item.as<PropertyListDictionary>();
    const auto& data = *entry(fields, Key::kSecValueData)->as<PropertyList::Data>();
    EXPECT_FALSE(entry(fields, Key::kSecValuePersistentRef)->as<PropertyList::Data>()->empty());
    texts.emplace_back(data.begin(), data.end());
  }
  return texts;
}

TEST(SecretServiceKeychain, AddReadUpdateAndDeleteAnItem) {
  SecretServiceStore secrets;
  VelunorShellSupport::SecretStoreKeychain keychain(secrets);
  const auto item = address("org.velunor.test.lifecycle");
  OSStatus status = 0;
  EXPECT_TRUE(stored(keychain, item, &status).empty());
  EXPECT_EQ(status, SecStatus::itemNotFound);

  ASSERT_EQ(keychain.itemAdd(with(item, Key::kSecValueData, bytes("first"))), SecStatus::success);
  EXPECT_EQ(stored(keychain, item), std::vector<std::string>{"first"});
  // A second add at the same address is refused and keeps the old data.
  EXPECT_EQ(keychain.itemAdd(with(item, Key::kSecValueData, bytes("second"))), SecStatus::duplicateItem);
  EXPECT_EQ(stored(keychain, item), std::vector<std::string>{"first"});

  // A limit of one answers the item itself, with only what was asked.
  std::optional<PropertyList> one;
  ASSERT_EQ(keychain.itemCopyMatching(with(item, Key::kSecReturnPersistentRef, PropertyList::boolean(true)), one),
            SecStatus::success);
  const auto& fields = *one->as<PropertyListDictionary>();
  EXPECT_EQ(entry(fields, Key::kSecValueData), nullptr);
  const auto reference = *entry(fields, Key::kSecValuePersistentRef);

  // An update pinned to the item's reference.
  const auto pinned = with(item, Key::kSecMatchItemList, PropertyList::array({reference}));
  ASSERT_EQ(keychain.itemUpdate(pinned, {{std::string(Key::kSecValueData), bytes(std::string(4096, 'x'))}}),
            SecStatus::success);
  EXPECT_EQ(stored(keychain, item), std::vector<std::string>{std::string(4096, 'x')});
  // A reference that names no item matches nothing.
  const auto elsewhere = with(item, Key::kSecMatchItemList, PropertyList::array({bytes("/no/such/item")}));
  EXPECT_EQ(keychain.itemUpdate(elsewhere, {{std::string(Key::kSecValueData), bytes("lost")}}),
            SecStatus::itemNotFound);

  ASSERT_EQ(keychain.itemDelete(item), SecStatus::success);
  EXPECT_TRUE(stored(keychain, item, &status).empty());
  EXPECT_EQ(status, SecStatus::itemNotFound);
  EXPECT_EQ(keychain.itemDelete(item), SecStatus::itemNotFound);
}

TEST(SecretServiceKeychain, ItemsAreSeparatedByAddressAndFlags) {
  SecretServiceStore secrets;
  VelunorShellSupport::SecretStoreKeychain keychain(secrets);
  const auto mine = address("org.velunor.test.separate", "mine");
  const auto theirs = address("org.velunor.test.separate", "theirs");
  const auto synchronised = with(mine, Key::kSecAttrSynchronizable, PropertyList::boolean(true));
  ASSERT_EQ(keychain.itemAdd(with(mine, Key::kSecValueData, bytes("mine"))), SecStatus::success);
  ASSERT_EQ(keychain.itemAdd(with(theirs, Key::kSecValueData, bytes("theirs"))), SecStatus::success);
  // The same address with a flag is another item, seen only when asked.
  ASSERT_EQ(keychain.itemAdd(with(synchronised, Key::kSecValueData, bytes("synchronised"))), SecStatus::success);
  EXPECT_EQ(stored(keychain, mine), std::vector<std::string>{"mine"});
  EXPECT_EQ(stored(keychain, theirs), std::vector<std::string>{"theirs"});
  EXPECT_EQ(stored(keychain, synchronised), std::vector<std::string>{"synchronised"});

  // Without an account the query sees both accounts' plain items.
  auto anyAccount = mine;
  anyAccount.erase(std::string(Key::kSecAttrAccount));
  auto both = stored(keychain, anyAccount);
  std::ranges::sort(both);
  EXPECT_EQ(both, (std::vector<std::string>{"mine", "theirs"}));
  ASSERT_EQ(keychain.itemDelete(anyAccount), SecStatus::success);
  EXPECT_EQ(stored(keychain, synchronised), std::vector<std::string>{"synchronised"});
  ASSERT_EQ(keychain.itemDelete(synchronised), SecStatus::success);

  // A query without a class, or with a limit below one, is refused.
  std::optional<PropertyList> result;
  auto classless = mine;
  classless.erase(std::string(Key::kSecClass));
  EXPECT_EQ(keychain.itemCopyMatching(classless, result), SecStatus::parameter);
  EXPECT_EQ(keychain.itemCopyMatching(with(mine, Key::kSecMatchLimit, PropertyList::integer(0)), result),
            SecStatus::parameter);
  EXPECT_EQ(keychain.itemAdd(mine), SecStatus::parameter);
}

// The keyring's items whose service is this one, of any schema, with
// their labels and attributes.
std::vector<std::pair<std::string, std::map<std::string, std::string>>> keyringItems(const std::string& service) {
  GHashTable* query = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(query, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
  GError* error = nullptr;
  GList* found = secret_service_search_sync(nullptr, nullptr, query, SECRET_SEARCH_ALL, nullptr, &error);
  g_hash_table_unref(query);
  EXPECT_EQ(error, nullptr) << (error != nullptr ? error->message : "");
  if (error != nullptr) g_error_free(error);
  std::vector<std::pair<std::string, std::map<std::string, std::string>>> items;
  for (GList* link = found; link != nullptr; link = link->next) {
    auto* item = static_cast<SecretItem*>(link->data);
    gchar* label = secret_item_get_label(item);
    std::map<std::string, std::string> attributes;
    GHashTable* table = secret_item_get_attributes(item);
    GHashTableIter iterator;
    gpointer key = nullptr;
    gpointer value = nullptr;
    g_hash_table_iter_init(&iterator, table);
    while (g_hash_table_iter_next(&iterator, &key, &value)) {
      attributes.emplace(static_cast<const char*>(key), static_cast<const char*>(value));
    }
    g_hash_table_unref(table);
    items.emplace_back(label != nullptr ? label : "", std::move(attributes));
    g_free(label);
  }
  g_list_free_full(found, g_object_unref);
  return items;
}

// Items that an earlier Velunor stored in another platform's words (its
// class name, its data-protection flag) are read once, rewritten in the
// keyring's own words with their labels, secrets and flags, and deleted;
// an item whose new form is already there is not written twice.
TEST(SecretServiceKeychain, ItemsStoredUnderTheEarlierNamesAreRewrittenOnceInTheKeyringsWords) {
  desktop();
  static const SecretSchema earlier = {"org.velunor.Keychain",
                                       SECRET_SCHEMA_NONE,
                                       {{"class", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"synchronizable", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"data-protection", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
  const std::string service = "org.velunor.test.earlier";
  struct Earlier {
    const char* account;
    const char* label;
    const char* secret;
    const char* synchronizable;
    const char* dataProtection;
  };
  const Earlier stored_before[] = {{"device", "Velunor sign-in", "plain", "0", "0"},
                                   {"device", "Velunor", "shared", "1", "0"},
                                   {"device", "Velunor", "protected", "0", "1"}};
  for (const auto& item : stored_before) {
    GError* error = nullptr;
    ASSERT_TRUE(secret_password_store_sync(&earlier, SECRET_COLLECTION_DEFAULT, item.label, item.secret, nullptr,
                                           &error, "class", "kSecClassGenericPassword", "service", service.c_str(),
                                           "account", item.account, "synchronizable", item.synchronizable,
                                           "data-protection", item.dataProtection, nullptr))
        << (error != nullptr ? error->message : "");
  }

  SecretServiceStore secrets;
  VelunorShellSupport::SecretStoreKeychain keychain(secrets);
  const auto plain = address(service);
  EXPECT_EQ(stored(keychain, plain), std::vector<std::string>{"plain"});
  EXPECT_EQ(stored(keychain, with(plain, Key::kSecAttrSynchronizable, PropertyList::boolean(true))),
            std::vector<std::string>{"shared"});
  EXPECT_EQ(stored(keychain, with(plain, Key::kSecUseDataProtectionKeychain, PropertyList::boolean(true))),
            std::vector<std::string>{"protected"});

  auto items = keyringItems(service);
  ASSERT_EQ(items.size(), 3U);
  std::ranges::sort(items, {}, [](const auto& item) { return item.second.at("shared") + item.second.at("protected"); });
  const std::map<std::string, std::string> plainAttributes{{"xdg:schema", "org.velunor.Secret"},
                                                           {"kind", "password"},
                                                           {"service", service},
                                                           {"account", "device"},
                                                           {"shared", "0"},
                                                           {"protected", "0"}};
  EXPECT_EQ(items[0].first, "Velunor sign-in");
  EXPECT_EQ(items[0].second, plainAttributes);
  EXPECT_EQ(items[1].second.at("protected"), "1");
  EXPECT_EQ(items[2].second.at("shared"), "1");

  // An earlier item whose new form exists already is only deleted.
  GError* error = nullptr;
  ASSERT_TRUE(secret_password_store_sync(&earlier, SECRET_COLLECTION_DEFAULT, "Velunor sign-in", "stale", nullptr,
                                         &error, "class", "kSecClassGenericPassword", "service", service.c_str(),
                                         "account", "device", "synchronizable", "0", "data-protection", "0", nullptr));
  EXPECT_EQ(stored(keychain, plain), std::vector<std::string>{"plain"});
  EXPECT_EQ(keyringItems(service).size(), 3U);

  for (const auto& [shared, kept] : {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}}) {
    EXPECT_EQ(keychain.itemDelete(with(with(plain, Key::kSecAttrSynchronizable, PropertyList::boolean(shared)),
                                       Key::kSecUseDataProtectionKeychain, PropertyList::boolean(kept))),
              SecStatus::success);
  }
  EXPECT_TRUE(keyringItems(service).empty());
}

// One call on the session bus to the keyring, answered within the limit.
GVariant* keyringCall(const char* path, const char* interface, const char* method, GVariant* arguments) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  EXPECT_NE(bus, nullptr);
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", path, interface, method, arguments,
                                                nullptr, G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, &error);
  EXPECT_EQ(error, nullptr) << method << ": " << (error != nullptr ? error->message : "");
  if (error != nullptr) g_error_free(error);
  g_object_unref(bus);
  return reply;
}

// Locks the default collection the way the desktop does (the Secret
// Service's Lock), and opens it again with the session's password through
// the keyring's own unlock call, which shows no prompt.
class LockedCollection {
 public:
  LockedCollection() {
    GVariant* alias = keyringCall("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "ReadAlias",
                                  g_variant_new("(s)", "default"));
    const gchar* path = nullptr;
    g_variant_get(alias, "(&o)", &path);
    collection_ = path;
    g_variant_unref(alias);
    const gchar* objects[] = {collection_.c_str(), nullptr};
    GVariant* locked = keyringCall("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Lock",
                                   g_variant_new("(^ao)", objects));
    if (locked != nullptr) g_variant_unref(locked);
  }
  ~LockedCollection() {
    GVariant* opened = keyringCall("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "OpenSession",
                                   g_variant_new("(sv)", "plain", g_variant_new_string("")));
    GVariant* output = nullptr;
    const gchar* session = nullptr;
    g_variant_get(opened, "(v&o)", &output, &session);
    const auto& password = desktop().keyringPassword();
    GVariant* secret = g_variant_new(
        "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.data(), password.size(), 1), "text/plain");
    GVariant* unlocked =
        keyringCall("/org/freedesktop/secrets", "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                    "UnlockWithMasterPassword", g_variant_new("(o@(oayays))", collection_.c_str(), secret));
    if (unlocked != nullptr) g_variant_unref(unlocked);
    g_variant_unref(output);
    g_variant_unref(opened);
  }

 private:
  std::string collection_;
};

TEST(SecretServiceKeychain, ALockedCollectionIsAnsweredAtOnceWithoutAPrompt) {
  SecretServiceStore secrets;
  VelunorShellSupport::SecretStoreKeychain keychain(secrets);
  VelunorShellSupport::SecretStoreEnclave enclave(secrets);
  const auto item = address("org.velunor.test.locked");
  ASSERT_EQ(keychain.itemAdd(with(item, Key::kSecValueData, bytes("kept"))), SecStatus::success);
  const AccessControl control{std::string(AccessControlProtection::kSecAttrAccessibleWhenUnlockedThisDeviceOnly),
                              AccessControlFlag::kSecAccessControlPrivateKeyUsage};
  const auto key = enclave.generateSigningKey(control, false);
  ASSERT_TRUE(key.has_value());
  {
    const LockedCollection locked;
    OSStatus status = 0;
    EXPECT_TRUE(stored(keychain, item, &status).empty());
    EXPECT_EQ(status, SecStatus::interactionNotAllowed);
    EXPECT_EQ(keychain.itemAdd(with(address("org.velunor.test.locked", "other"), Key::kSecValueData, bytes("new"))),
              SecStatus::interactionNotAllowed);
    EXPECT_EQ(keychain.itemUpdate(item, {{std::string(Key::kSecValueData), bytes("changed")}}),
              SecStatus::interactionNotAllowed);
    EXPECT_EQ(keychain.itemDelete(item), SecStatus::interactionNotAllowed);
    // The enclave is there, but its keys wait for the collection.
    EXPECT_TRUE(enclave.isAvailable());
    for (const auto& answer :
         {enclave.generateSigningKey(control, false), enclave.signingKey((*key)->dataRepresentation())}) {
      ASSERT_FALSE(answer.has_value());
      EXPECT_EQ(answer.error().domain(), ErrorDomain::osStatus);
      EXPECT_EQ(answer.error().code(), SecStatus::interactionNotAllowed);
    }
  }
  // Unlocked again, all is as it was.
  EXPECT_EQ(stored(keychain, item), std::vector<std::string>{"kept"});
  EXPECT_TRUE(enclave.signingKey((*key)->dataRepresentation()).has_value());
  EXPECT_EQ(keychain.itemDelete(item), SecStatus::success);
}

// The store's refusals each say what went wrong, in the store's own kind,
// with words for the log, and leave the secrets as they were: nothing there
// to find, change or erase; a second secret at one address; a reference
// that names nothing; a locked keyring, answered at once. A flag makes
// another address, and a change reaches the secret.
TEST(SecretServiceStore, EachRefusalIsItsOwnKindAndLeavesTheSecretsAsTheyWere) {
  using VelunorShellSupport::MayAsk;
  using VelunorShellSupport::SecretAddress;
  using VelunorShellSupport::SecretQuery;
  using Error = VelunorShellSupport::SecretStoreError;
  using Kind = Error::Kind;
  using Outcome = std::expected<void, Error>;
  using Call = std::function<Outcome(SecretServiceStore&, const SecretAddress&)>;
  desktop();
  const auto text = [](std::string_view bytes) {
    return std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  };
  const Call find = [](SecretServiceStore& store, const SecretAddress& at) -> Outcome {
    auto found = store.find({at, std::nullopt}, 2, true, MayAsk::no);
    if (!found) return std::unexpected(found.error());
    return {};
  };
  const Call storeSecond = [&](SecretServiceStore& store, const SecretAddress& at) {
    return store.store(at, "Velunor", text("second"), MayAsk::no);
  };
  const Call replaceWithSecond = [&](SecretServiceStore& store, const SecretAddress& at) {
    return store.replace({at, std::nullopt}, text("second"), std::nullopt, MayAsk::no);
  };
  const Call erase = [](SecretServiceStore& store, const SecretAddress& at) {
    return store.erase({at, std::nullopt}, MayAsk::no);
  };
  const struct {
    const char* what;
    bool stored;  // "first" at the address beforehand
    bool locked;
    Call call;
    std::optional<Kind> refused;
    std::vector<std::string> after;
  } cases[] = {
      {"find nothing", false, false, find, Kind::notFound, {}},
      {"replace nothing", false, false, replaceWithSecond, Kind::notFound, {}},
      {"erase nothing", false, false, erase, Kind::notFound, {}},
      {"store twice", true, false, storeSecond, Kind::duplicate, {"first"}},
      {"store beside a flagged one",
       true,
       false,
       [&](SecretServiceStore& store, const SecretAddress& at) {
         auto shared = at;
         shared.shared = true;
         return store.store(shared, "Velunor", text("shared"), MayAsk::no);
       },
       std::nullopt,
       {"first"}},
      {"replace by a reference that names nothing",
       true,
       false,
       [&](SecretServiceStore& store, const SecretAddress& at) {
         return store.replace({at, std::vector<std::string>{"/no/such/item"}}, text("second"), std::nullopt,
                              MayAsk::no);
       },
       Kind::notFound,
       {"first"}},
      {"replace", true, false, replaceWithSecond, std::nullopt, {"second"}},
      {"find while locked", true, true, find, Kind::locked, {"first"}},
      {"store while locked", false, true, storeSecond, Kind::locked, {}},
      {"replace while locked", true, true, replaceWithSecond, Kind::locked, {"first"}},
      {"erase while locked", true, true, erase, Kind::locked, {"first"}},
  };
  SecretServiceStore store;
  int index = 0;
  for (const auto& c : cases) {
    const SecretAddress at{"org.velunor.test.refusals." + std::to_string(index++), "device", false, false};
    if (c.stored) {
      ASSERT_TRUE(store.store(at, "Velunor", text("first"), MayAsk::no)) << c.what;
    }
    Outcome outcome;
    if (c.locked) {
      const LockedCollection locked;
      outcome = c.call(store, at);
    } else {
      outcome = c.call(store, at);
    }
    EXPECT_EQ(outcome.has_value(), !c.refused) << c.what;
    if (!outcome && c.refused) {
      EXPECT_EQ(outcome.error().kind, *c.refused) << c.what << ": " << outcome.error().message;
      EXPECT_FALSE(outcome.error().message.empty()) << c.what;
    }
    std::vector<std::string> after;
    if (auto found = store.find({at, std::nullopt}, 2, true, MayAsk::no)) {
      for (const auto& secret : *found)
        after.emplace_back(secret.secret->bytes().begin(), secret.secret->bytes().end());
    } else {
      EXPECT_EQ(found.error().kind, Kind::notFound) << c.what;
    }
    EXPECT_EQ(after, c.after) << c.what;
    for (const bool shared : {false, true}) {
      auto flagged = at;
      flagged.shared = shared;
      (void)store.erase({flagged, std::nullopt}, MayAsk::no);
    }
  }
}

// The keyring's unlock dialog is served by its prompter, a program that the
// session bus starts under this name when the keyring asks for one (the
// test offers it: the session's bus starts nothing of the machine's
// unasked).
constexpr const char* prompterName = "org.gnome.keyring.SystemPrompter";
constexpr const char* prompterProgram = "/usr/libexec/gcr-prompter";

// Waits until the name has an owner on the session bus, then ends that
// owner (the dialog goes unanswered); false when the name found no owner
// within the limit.
bool dismissPromptWhenShown(std::chrono::seconds limit) {
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  struct Seen {
    std::string owner;
    bool late = false;
  } seen;
  const guint watch = g_bus_watch_name_on_connection(
      bus, prompterName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
        static_cast<Seen*>(data)->owner = owner;
      },
      nullptr, &seen, nullptr);
  GSource* deadline = g_timeout_source_new_seconds(static_cast<guint>(limit.count()));
  g_source_set_callback(
      deadline, [](gpointer data) { return static_cast<Seen*>(data)->late = true, G_SOURCE_REMOVE; }, &seen, nullptr);
  g_source_attach(deadline, context);
  while (seen.owner.empty() && !seen.late) g_main_context_iteration(context, TRUE);
  g_source_destroy(deadline);
  g_source_unref(deadline);
  g_bus_unwatch_name(watch);
  bool ended = false;
  if (!seen.owner.empty()) {
    GVariant* pid =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "GetConnectionUnixProcessID", g_variant_new("(s)", seen.owner.c_str()),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, nullptr);
    if (pid != nullptr) {
      guint32 process = 0;
      g_variant_get(pid, "(u)", &process);
      ended = ::kill(static_cast<pid_t>(process), SIGTERM) == 0;
      g_variant_unref(pid);
    }
  }
  g_object_unref(bus);
  while (g_main_context_iteration(context, FALSE)) {
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  return ended;
}

// Only a call that allows interaction asks the keyring to unlock: its dialog
// comes up and the call waits for it. Here nobody answers the dialog (its
// prompter is ended): the call answers "user canceled" and the collection
// stays locked. Without the allowance no dialog comes up at all.
TEST(SecretServiceKeychain, OnlyACallThatAllowsItShowsTheKeyringsUnlockDialog) {
  SecretServiceStore secrets;
  VelunorShellSupport::SecretStoreKeychain keychain(secrets);
  const auto item = address("org.velunor.test.prompt");
  ASSERT_EQ(keychain.itemAdd(with(item, Key::kSecValueData, bytes("kept"))), SecStatus::success);
  ASSERT_TRUE(desktop().offerService(prompterName, prompterProgram));
  {
    const LockedCollection locked;
    OSStatus status = 0;
    EXPECT_TRUE(stored(keychain, item, &status).empty());
    EXPECT_EQ(status, SecStatus::interactionNotAllowed);
    const auto allowing = with(item, Key::kSecUseAuthenticationUI,
                               PropertyList::text(std::string(KeychainAuthenticationUI::kSecUseAuthenticationUIAllow)));
    OSStatus asked = 0;
    std::thread user([&] { stored(keychain, allowing, &asked); });
    EXPECT_TRUE(dismissPromptWhenShown(std::chrono::seconds(30)));
    user.join();
    EXPECT_EQ(asked, SecStatus::userCanceled);
    EXPECT_TRUE(stored(keychain, item, &status).empty());
    EXPECT_EQ(status, SecStatus::interactionNotAllowed);
  }
  EXPECT_TRUE(desktop().withdrawService(prompterName));
  EXPECT_EQ(stored(keychain, item), std::vector<std::string>{"kept"});
  EXPECT_EQ(keychain.itemDelete(item), SecStatus::success);
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
