#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <functional>
#include <libsecret/secret.h>
#include <map>
#include <thread>

#include "VelunorPlatform/Linux/common/Security/secret_service_store.hpp"
#include "VelunorIntegrations/keyring_item_store.hpp"
#include "VelunorIntegrations/software_sealer.hpp"
#include "desktop.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

using VelunorShellSupport::MayAsk;
using VelunorShellSupport::SecretAddress;
using Kind = VelunorShellSupport::SecretStoreError::Kind;

SecretAddress address(const std::string& service, const std::string& account = "device") {
  desktop();
  return {service, account, false, false};
}

SecretAddress flagged(SecretAddress at, bool shared, bool protectedStore) {
  at.shared = shared;
  at.protectedStore = protectedStore;
  return at;
}

std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The bytes of every secret at the address, as the device key's item asks
// for them (two, so that a second shows); the error's kind when none
// answers.
std::vector<std::string> stored(SecretServiceStore& secrets, const SecretAddress& at,
                                std::optional<Kind>* error = nullptr, MayAsk ask = MayAsk::no) {
  const auto found = secrets.find({at, std::nullopt}, 2, true, ask);
  if (error != nullptr) *error = found ? std::nullopt : std::optional(found.error().kind);
  std::vector<std::string> texts;
  if (!found) return texts;
  for (const auto& secret : *found) {
    EXPECT_FALSE(secret.reference.empty());
    texts.emplace_back(secret.secret->bytes().begin(), secret.secret->bytes().end());
  }
  return texts;
}

TEST(SecretServiceStore, StoreFindReplaceAndEraseASecret) {
  SecretServiceStore secrets;
  const auto item = address("org.velunor.test.lifecycle");
  std::optional<Kind> error;
  EXPECT_TRUE(stored(secrets, item, &error).empty());
  EXPECT_EQ(error, Kind::notFound);

  ASSERT_TRUE(secrets.store(item, "Velunor device key", bytes("first"), MayAsk::no));
  EXPECT_EQ(stored(secrets, item), std::vector<std::string>{"first"});
  // A second secret at the same address is refused and keeps the old bytes.
  EXPECT_EQ(secrets.store(item, "Velunor device key", bytes("second"), MayAsk::no).error().kind, Kind::duplicate);
  EXPECT_EQ(stored(secrets, item), std::vector<std::string>{"first"});

  // Found without its bytes when they are not asked for.
  const auto one = secrets.find({item, std::nullopt}, 1, false, MayAsk::no);
  ASSERT_TRUE(one);
  ASSERT_EQ(one->size(), 1U);
  EXPECT_FALSE(one->front().secret);
  const auto reference = one->front().reference;

  // A change pinned to the secret's reference.
  ASSERT_TRUE(secrets.replace({item, std::vector{reference}}, bytes(std::string(4096, 'x')), std::nullopt, MayAsk::no));
  EXPECT_EQ(stored(secrets, item), std::vector<std::string>{std::string(4096, 'x')});
  // A reference that names no secret matches nothing.
  EXPECT_EQ(secrets.replace({item, std::vector<std::string>{"/no/such/item"}}, bytes("lost"), std::nullopt, MayAsk::no)
                .error()
                .kind,
            Kind::notFound);

  ASSERT_TRUE(secrets.erase({item, std::nullopt}, MayAsk::no));
  EXPECT_TRUE(stored(secrets, item, &error).empty());
  EXPECT_EQ(error, Kind::notFound);
  EXPECT_EQ(secrets.erase({item, std::nullopt}, MayAsk::no).error().kind, Kind::notFound);
}

TEST(SecretServiceStore, SecretsAreSeparatedByAddressAndFlags) {
  SecretServiceStore secrets;
  const auto mine = address("org.velunor.test.separate", "mine");
  const auto theirs = address("org.velunor.test.separate", "theirs");
  const auto synchronised = flagged(mine, true, false);
  ASSERT_TRUE(secrets.store(mine, "Velunor", bytes("mine"), MayAsk::no));
  ASSERT_TRUE(secrets.store(theirs, "Velunor", bytes("theirs"), MayAsk::no));
  // The same address with a flag is another secret, seen only when asked.
  ASSERT_TRUE(secrets.store(synchronised, "Velunor", bytes("synchronised"), MayAsk::no));
  EXPECT_EQ(stored(secrets, mine), std::vector<std::string>{"mine"});
  EXPECT_EQ(stored(secrets, theirs), std::vector<std::string>{"theirs"});
  EXPECT_EQ(stored(secrets, synchronised), std::vector<std::string>{"synchronised"});

  // Without an account the query sees both accounts' plain secrets.
  auto anyAccount = mine;
  anyAccount.account.reset();
  auto both = stored(secrets, anyAccount);
  std::ranges::sort(both);
  EXPECT_EQ(both, (std::vector<std::string>{"mine", "theirs"}));
  ASSERT_TRUE(secrets.erase({anyAccount, std::nullopt}, MayAsk::no));
  EXPECT_EQ(stored(secrets, synchronised), std::vector<std::string>{"synchronised"});
  ASSERT_TRUE(secrets.erase({synchronised, std::nullopt}, MayAsk::no));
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
TEST(SecretServiceStore, ItemsStoredUnderTheEarlierNamesAreRewrittenOnceInTheKeyringsWords) {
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
  const auto plain = address(service);
  EXPECT_EQ(stored(secrets, plain), std::vector<std::string>{"plain"});
  EXPECT_EQ(stored(secrets, flagged(plain, true, false)), std::vector<std::string>{"shared"});
  EXPECT_EQ(stored(secrets, flagged(plain, false, true)), std::vector<std::string>{"protected"});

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
  EXPECT_EQ(stored(secrets, plain), std::vector<std::string>{"plain"});
  EXPECT_EQ(keyringItems(service).size(), 3U);

  for (const auto& [shared, kept] : {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}}) {
    EXPECT_TRUE(secrets.erase({flagged(plain, shared, kept), std::nullopt}, MayAsk::no));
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

// The device key's item and its sealer over a locked keyring: each call
// answered at once, without a prompt, as locked; the keyring is there, so
// the sealer is available, but its keys wait for the collection.
TEST(SecretServiceStore, ALockedCollectionIsAnsweredAtOnceWithoutAPrompt) {
  using VelunorShellSupport::DeviceKeyItemFailure;
  using VelunorShellSupport::DeviceKeySealerFailure;
  desktop();
  SecretServiceStore secrets;
  const VelunorIntegrations::KeyringItemStore item(secrets, "org.velunor.test.locked", "device");
  const VelunorIntegrations::KeyringItemStore other(secrets, "org.velunor.test.locked", "other");
  const VelunorIntegrations::SoftwareSealer sealer(secrets);
  ASSERT_TRUE(item.add(bytes("kept")));
  const auto key = sealer.create();
  ASSERT_TRUE(key.has_value());
  {
    const LockedCollection locked;
    EXPECT_EQ(item.load(100).error(), DeviceKeyItemFailure::locked);
    EXPECT_EQ(other.add(bytes("new")).error(), DeviceKeyItemFailure::locked);
    EXPECT_EQ(item.replace(bytes("changed")).error(), DeviceKeyItemFailure::locked);
    EXPECT_EQ(item.delete_().error(), DeviceKeyItemFailure::locked);
    EXPECT_TRUE(sealer.isAvailable());
    EXPECT_EQ(sealer.create().error(), DeviceKeySealerFailure::locked);
    EXPECT_EQ(sealer.restore(key->sealed.bytes()).error(), DeviceKeySealerFailure::locked);
  }
  // Unlocked again, all is as it was.
  const auto kept = bytes("kept");
  EXPECT_EQ(item.load(100).value()->copy(), std::vector<std::uint8_t>(kept.begin(), kept.end()));
  EXPECT_TRUE(sealer.restore(key->sealed.bytes()).has_value());
  EXPECT_TRUE(item.delete_());
}

// The store's refusals each say what went wrong, in the store's own kind,
// with words for the log, and leave the secrets as they were: nothing there
// to find, change or erase; a second secret at one address; a reference
// that names nothing; a locked keyring, answered at once. A flag makes
// another address, and a change reaches the secret.
TEST(SecretServiceStore, EachRefusalIsItsOwnKindAndLeavesTheSecretsAsTheyWere) {
  using Error = VelunorShellSupport::SecretStoreError;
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

// Only a call that may ask the person has the keyring unlock: its dialog
// comes up and the call waits for it. Here nobody answers the dialog (its
// prompter is ended): the call answers "refused" and the collection stays
// locked. A call that may not ask brings up no dialog at all.
TEST(SecretServiceStore, OnlyACallThatMayAskShowsTheKeyringsUnlockDialog) {
  SecretServiceStore secrets;
  const auto item = address("org.velunor.test.prompt");
  ASSERT_TRUE(secrets.store(item, "Velunor", bytes("kept"), MayAsk::no));
  ASSERT_TRUE(desktop().offerService(prompterName, prompterProgram));
  {
    const LockedCollection locked;
    std::optional<Kind> error;
    EXPECT_TRUE(stored(secrets, item, &error).empty());
    EXPECT_EQ(error, Kind::locked);
    std::optional<Kind> asked;
    std::thread user([&] { stored(secrets, item, &asked, MayAsk::yes); });
    EXPECT_TRUE(dismissPromptWhenShown(std::chrono::seconds(30)));
    user.join();
    EXPECT_EQ(asked, Kind::refused);
    EXPECT_TRUE(stored(secrets, item, &error).empty());
    EXPECT_EQ(error, Kind::locked);
  }
  EXPECT_TRUE(desktop().withdrawService(prompterName));
  EXPECT_EQ(stored(secrets, item), std::vector<std::string>{"kept"});
  EXPECT_TRUE(secrets.erase({item, std::nullopt}, MayAsk::no));
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
