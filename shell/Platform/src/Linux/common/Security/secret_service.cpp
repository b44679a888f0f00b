#include "common/Security/secret_service.hpp"

#include "VelunorPlatform/Linux/common/Log/glib_error.hpp"

#include <algorithm>
#include <string_view>

namespace VelunorPlatform::Linux::secret_service {

const SecretSchema* schema() {
  static const SecretSchema ours = {"org.velunor.Secret",
                                    SECRET_SCHEMA_NONE,
                                    {
                                        {kindAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {serviceAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {accountAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {sharedAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {protectedAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    },
                                    0,
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    nullptr};
  return &ours;
}

namespace {

// The earlier attributes, in the order of ours.
constexpr const char* kEarlierKind = "class";
constexpr const char* kEarlierPassword = "kSecClassGenericPassword";
constexpr std::pair<const char*, const char*> kEarlierNames[] = {{"service", serviceAttribute},
                                                                 {"account", accountAttribute},
                                                                 {"synchronizable", sharedAttribute},
                                                                 {"data-protection", protectedAttribute}};

}  // namespace

const SecretSchema* earlierSchema() {
  static const SecretSchema earlier = {"org.velunor.Keychain",
                                       SECRET_SCHEMA_NONE,
                                       {
                                           {kEarlierKind, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {kEarlierNames[0].first, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {kEarlierNames[1].first, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {kEarlierNames[2].first, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {kEarlierNames[3].first, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       },
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
  return &earlier;
}

std::optional<Attributes> fromEarlier(const Attributes& earlier) {
  Attributes ours;
  for (const auto& [name, value] : earlier) {
    if (name == kEarlierKind) {
      if (value != kEarlierPassword) return std::nullopt;
      ours.emplace(kindAttribute, passwordKind);
      continue;
    }
    const auto* known = std::ranges::find(kEarlierNames, std::string_view(name),
                                          [](const auto& pair) { return std::string_view(pair.first); });
    if (known == std::end(kEarlierNames)) return std::nullopt;
    ours.emplace(known->second, value);
  }
  if (!ours.contains(kindAttribute)) return std::nullopt;
  return ours;
}

namespace {

struct TableFree {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};

std::unique_ptr<GHashTable, TableFree> tableOf(const Attributes& attributes) {
  std::unique_ptr<GHashTable, TableFree> table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  for (const auto& [key, value] : attributes)
    g_hash_table_insert(table.get(), g_strdup(key.c_str()), g_strdup(value.c_str()));
  return table;
}

struct ValueFree {
  void operator()(SecretValue* value) const {
    if (value != nullptr) secret_value_unref(value);
  }
};
using Value = std::unique_ptr<SecretValue, ValueFree>;

// A locked collection, or an item of it, that this call may not unlock.
Error lockedCollection() { return {Error::Kind::locked, "the keyring is locked"}; }

Value valueOf(std::span<const std::uint8_t> secret) {
  // libsecret copies the bytes into its own memory, cleared when freed.
  return Value(secret_value_new(reinterpret_cast<const gchar*>(secret.data()), static_cast<gssize>(secret.size()),
                                "application/octet-stream"));
}

}  // namespace

Operation::Operation() : cancellable_(g_cancellable_new()) {
  watchdog_ = std::thread([this] {
    std::unique_lock lock(mutex_);
    if (!finished_.wait_for(lock, timeLimit, [this] { return done_; })) g_cancellable_cancel(cancellable_.get());
  });
}

Operation::~Operation() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  finished_.notify_all();
  watchdog_.join();
}

Error Operation::error(GError* error) {
  using Kind = Error::Kind;
  Error answer{Kind::unavailable, error->message != nullptr ? error->message : ""};
  if (error->domain == SECRET_ERROR) {
    switch (error->code) {
      case SECRET_ERROR_IS_LOCKED:
        answer.kind = Kind::locked;
        break;
      case SECRET_ERROR_NO_SUCH_OBJECT:
        answer.kind = Kind::notFound;
        break;
      case SECRET_ERROR_ALREADY_EXISTS:
        answer.kind = Kind::duplicate;
        break;
      default:
        answer.kind = Kind::failed;
        break;
    }
  } else if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
             g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) {
    // An item deleted between the search and the call.
    answer.kind = Kind::notFound;
  } else if (g_dbus_error_is_remote_error(error)) {
    gchar* name = g_dbus_error_get_remote_error(error);
    const std::string remote = name == nullptr ? "" : name;
    g_free(name);
    answer.kind = Kind::failed;
    if (remote == "org.freedesktop.Secret.Error.IsLocked") answer.kind = Kind::locked;
    if (remote == "org.freedesktop.Secret.Error.NoSuchObject") answer.kind = Kind::notFound;
  }
  // Everything else (no bus, no service, a time-out, a cancelled call) is a
  // Secret Service that is not there for us now; another error the service
  // answers is a failure of its own.
  const bool unexpected = answer.kind == Kind::unavailable || answer.kind == Kind::failed;
  reportGlibError("Using the keyring", error, unexpected ? LogLevel::error : LogLevel::info);
  g_error_free(error);
  return answer;
}

std::expected<void, Error> Operation::done(GError* failure) {
  if (failure == nullptr) return {};
  return std::unexpected(error(failure));
}

namespace {

// The process's one proxy of the Secret Service, which libsecret keeps on
// the process's shared session bus connection. GLib ends the process
// (SIGTERM) when such a connection's bus goes away: here the bus going is
// only the service going, so the connection is told not to. A proxy whose
// bus has gone (a desktop session that ended, in a process that runs
// another one after it) is let go, and the next one is made on the bus the
// environment names now.
SecretService* connectedService(GCancellable* cancellable, GError** error) {
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, cancellable, error);
  if (service == nullptr) return nullptr;
  GDBusConnection* bus = g_dbus_proxy_get_connection(G_DBUS_PROXY(service));
  if (bus != nullptr && g_dbus_connection_is_closed(bus)) {
    g_object_unref(service);
    secret_service_disconnect();
    service = secret_service_get_sync(SECRET_SERVICE_NONE, cancellable, error);
    if (service == nullptr) return nullptr;
    bus = g_dbus_proxy_get_connection(G_DBUS_PROXY(service));
  }
  if (bus != nullptr) g_dbus_connection_set_exit_on_close(bus, FALSE);
  return service;
}

}  // namespace

std::expected<SecretCollection*, Error> Operation::defaultCollection() {
  if (collection_) return collection_.get();
  GError* error = nullptr;
  if (!service_) {
    service_.reset(connectedService(cancellable(), &error));
    if (!service_) return std::unexpected(Operation::error(error));
  }
  collection_.reset(secret_collection_for_alias_sync(service_.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                                     cancellable(), &error));
  if (error != nullptr) return std::unexpected(Operation::error(error));
  if (!collection_) return std::unexpected(Error{Error::Kind::unavailable, "the keyring has no default collection"});
  return collection_.get();
}

bool Operation::reachable() { return defaultCollection().has_value(); }

std::expected<void, Error> Operation::unlockWithPrompt() {
  auto collection = defaultCollection();
  if (!collection) return std::unexpected(collection.error());
  if (!secret_collection_get_locked(*collection)) return {};
  GList* objects = g_list_append(nullptr, *collection);
  GList* unlocked = nullptr;
  GError* error = nullptr;
  // No cancellable: the watchdog's limit is for calls that answer by
  // themselves, not for a person typing a password.
  secret_service_unlock_sync(service_.get(), objects, nullptr, &unlocked, &error);
  g_list_free(objects);
  const bool opened = unlocked != nullptr;
  g_list_free_full(unlocked, g_object_unref);
  if (error != nullptr) return std::unexpected(Operation::error(error));
  if (!opened) return std::unexpected(Error{Error::Kind::refused, "the unlock dialog was dismissed"});
  return {};
}

std::expected<SecretCollection*, Error> Operation::unlockedDefault() {
  auto collection = defaultCollection();
  if (!collection) return collection;
  if (secret_collection_get_locked(*collection)) return std::unexpected(lockedCollection());
  return collection;
}

std::expected<std::vector<Ref<SecretItem>>, Error> Operation::searchIn(SecretCollection* collection,
                                                                       const SecretSchema* in,
                                                                       const Attributes& attributes) {
  GError* error = nullptr;
  const auto table = tableOf(attributes);
  GList* found = secret_collection_search_sync(collection, in, table.get(), SECRET_SEARCH_ALL, cancellable(), &error);
  if (error != nullptr) {
    g_list_free_full(found, g_object_unref);
    return std::unexpected(Operation::error(error));
  }
  std::vector<Ref<SecretItem>> items;
  for (GList* link = found; link != nullptr; link = link->next)
    items.emplace_back(static_cast<SecretItem*>(link->data));
  g_list_free(found);
  for (const auto& item : items) {
    if (secret_item_get_locked(item.get())) return std::unexpected(lockedCollection());
  }
  return items;
}

std::expected<void, Error> Operation::carryOverEarlierItems(SecretCollection* collection) {
  auto earlier = searchIn(collection, earlierSchema(), {});
  if (!earlier) return std::unexpected(earlier.error());
  for (const auto& item : *earlier) {
    const auto ours = fromEarlier(attributesOf(item.get()));
    // An item of that name we did not write is left alone.
    if (!ours) continue;
    auto bytes = secret(item.get());
    if (!bytes) return std::unexpected(bytes.error());
    auto already = searchIn(collection, schema(), *ours);
    if (!already) return std::unexpected(already.error());
    const bool present =
        std::ranges::any_of(*already, [&](const auto& found) { return attributesOf(found.get()) == *ours; });
    if (!present) {
      gchar* label = secret_item_get_label(item.get());
      const std::string named = label != nullptr ? label : "Velunor";
      g_free(label);
      if (auto made = create(*ours, named, bytes->bytes()); !made) return made;
    }
    GError* error = nullptr;
    secret_item_delete_sync(item.get(), cancellable(), &error);
    if (error != nullptr) return std::unexpected(Operation::error(error));
  }
  return {};
}

std::expected<std::vector<Ref<SecretItem>>, Error> Operation::search(const Attributes& attributes) {
  auto collection = unlockedDefault();
  if (!collection) return std::unexpected(collection.error());
  if (auto carried = carryOverEarlierItems(*collection); !carried) return std::unexpected(std::move(carried.error()));
  return searchIn(*collection, schema(), attributes);
}

std::expected<VelunorShellSupport::SecretBytes, Error> Operation::secret(SecretItem* item) {
  GError* error = nullptr;
  if (!secret_item_load_secret_sync(item, cancellable(), &error)) return std::unexpected(Operation::error(error));
  const Value value(secret_item_get_secret(item));
  if (!value) return std::unexpected(lockedCollection());
  gsize length = 0;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(secret_value_get(value.get(), &length));
  return VelunorShellSupport::SecretBytes(std::vector<std::uint8_t>(bytes, bytes + length));
}

std::expected<void, Error> Operation::create(const Attributes& attributes, const std::string& label,
                                             std::span<const std::uint8_t> secret) {
  auto collection = unlockedDefault();
  if (!collection) return std::unexpected(collection.error());
  GError* error = nullptr;
  const auto table = tableOf(attributes);
  const auto value = valueOf(secret);
  const Ref<SecretItem> item(secret_item_create_sync(*collection, schema(), table.get(), label.c_str(), value.get(),
                                                     SECRET_ITEM_CREATE_NONE, cancellable(), &error));
  return done(error);
}

std::expected<void, Error> Operation::setSecret(SecretItem* item, std::span<const std::uint8_t> secret) {
  GError* error = nullptr;
  const auto value = valueOf(secret);
  secret_item_set_secret_sync(item, value.get(), cancellable(), &error);
  return done(error);
}

Attributes attributesOf(SecretItem* item) {
  Attributes attributes;
  GHashTable* table = secret_item_get_attributes(item);
  GHashTableIter iterator;
  gpointer key = nullptr;
  gpointer value = nullptr;
  g_hash_table_iter_init(&iterator, table);
  while (g_hash_table_iter_next(&iterator, &key, &value)) {
    // The Secret Service's own attributes (the schema's name) are not ours.
    if (g_str_has_prefix(static_cast<const char*>(key), "xdg:")) continue;
    attributes.emplace(static_cast<const char*>(key), static_cast<const char*>(value));
  }
  g_hash_table_unref(table);
  return attributes;
}

std::string pathOf(SecretItem* item) { return g_dbus_proxy_get_object_path(G_DBUS_PROXY(item)); }

}  // namespace VelunorPlatform::Linux::secret_service
