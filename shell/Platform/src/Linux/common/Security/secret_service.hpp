#pragma once

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "VelunorShellSupport/secret_bytes.hpp"
#include "VelunorShellSupport/secret_store.hpp"

namespace VelunorPlatform::Linux::secret_service {

// The longest one call of the secret store waits on the Secret Service,
// every D-Bus call it makes together; past it the call answers
// "unavailable" and the calling thread (the main one too) goes on.
inline constexpr std::chrono::milliseconds timeLimit{5000};

// Our items' attributes, in the keyring's own words: the kind of secret,
// the service and account it is for, and the two flags a query must name
// to see an item that has them (kept apart from the items without them:
// one shared across the person's computers, one kept by the application's
// protected store). A keyring browser shows them as they are.
using Attributes = std::map<std::string, std::string>;
inline constexpr const char* kindAttribute = "kind";
inline constexpr const char* serviceAttribute = "service";
inline constexpr const char* accountAttribute = "account";
inline constexpr const char* sharedAttribute = "shared";
inline constexpr const char* protectedAttribute = "protected";
// The one kind of secret the items hold.
inline constexpr const char* passwordKind = "password";

const SecretSchema* schema();
// What the items were stored under before, and the attributes that named
// them then: read once, rewritten under ours, and deleted.
const SecretSchema* earlierSchema();
// Ours for the attributes of an item of the earlier schema; none for one
// whose attributes are not those.
std::optional<Attributes> fromEarlier(const Attributes& earlier);

using Error = VelunorShellSupport::SecretStoreError;

template <typename T>
struct Unref {
  void operator()(T* object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using Ref = std::unique_ptr<T, Unref<T>>;

// One bounded operation: its calls share one cancellable that a watchdog
// cancels once the time limit has passed. Nothing here prompts (a locked
// collection is answered, never unlocked) but unlockWithPrompt.
class Operation {
 public:
  Operation();
  ~Operation();
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

  GCancellable* cancellable() const noexcept { return cancellable_.get(); }

  // The default collection, unlocked; "locked" when it is locked,
  // "unavailable" without a Secret Service or a default collection.
  std::expected<SecretCollection*, Error> unlockedDefault();
  // Whether the Secret Service answers with a default collection, locked
  // or not.
  bool reachable();
  // Success once the default collection is unlocked: when it is locked the
  // Secret Service shows its own unlock dialog, which this waits for
  // without the time limit (the user takes the time it takes).
  // "Refused" when the dialog was dismissed.
  std::expected<void, Error> unlockWithPrompt();
  // The default collection's items whose attributes include these; items
  // of the earlier schema are carried over first.
  std::expected<std::vector<Ref<SecretItem>>, Error> search(const Attributes& attributes);
  // The item's secret, copied into bytes that clear themselves.
  std::expected<VelunorShellSupport::SecretBytes, Error> secret(SecretItem* item);
  std::expected<void, Error> create(const Attributes& attributes, const std::string& label,
                                    std::span<const std::uint8_t> secret);
  std::expected<void, Error> setSecret(SecretItem* item, std::span<const std::uint8_t> secret);

  // The error a libsecret or D-Bus error stands for, its message kept;
  // says it in the journal and frees it.
  static Error error(GError* error);
  // Nothing for no error, else as error().
  static std::expected<void, Error> done(GError* error);

 private:
  std::expected<SecretCollection*, Error> defaultCollection();
  std::expected<std::vector<Ref<SecretItem>>, Error> searchIn(SecretCollection* collection, const SecretSchema* in,
                                                              const Attributes& attributes);
  // Rewrites each item of the earlier schema under ours, its label and
  // secret kept, and deletes it; an item already at its new address is
  // not written twice.
  std::expected<void, Error> carryOverEarlierItems(SecretCollection* collection);

  Ref<GCancellable> cancellable_;
  Ref<SecretService> service_;
  Ref<SecretCollection> collection_;
  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;
  std::thread watchdog_;
};

// The attributes of an item as a map.
Attributes attributesOf(SecretItem* item);
// The item's D-Bus object path: its persistent reference.
std::string pathOf(SecretItem* item);

}  // namespace VelunorPlatform::Linux::secret_service
