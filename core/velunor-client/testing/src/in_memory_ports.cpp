#include "velunor/client/testing/in_memory_ports.hpp"

#include <stdexcept>

namespace velunor::client::testing {

using identity::KeyFailure;
using identity::SecureStoreFailure;

std::vector<std::uint8_t> InMemoryKeySigner::blob_named(int number) {
  const std::string name = "blob-" + std::to_string(number);
  return {name.begin(), name.end()};
}

std::optional<KeyFailure> InMemoryKeySigner::enter(const std::string& operation) {
  log_->push_back("KeySigner::" + operation);
  if (throws_.erase(operation) != 0) throw std::runtime_error("port threw");
  auto& queued = failures_[operation];
  if (queued.empty()) return std::nullopt;
  const KeyFailure failure = queued.front();
  queued.pop_front();
  return failure;
}

bool InMemoryKeySigner::is_available() {
  (void)enter("is_available");
  return available;
}

std::expected<identity::SealedKey, KeyFailure> InMemoryKeySigner::create() {
  if (auto failure = enter("create")) return std::unexpected(*failure);
  auto blob = blob_named(++made_);
  TestP256Key key;
  auto point = key.public_x963();
  keys_.emplace(name_of(blob), std::move(key));
  return identity::SealedKey{protocol::Secret(std::move(blob)), std::move(point)};
}

std::expected<std::vector<std::uint8_t>, KeyFailure> InMemoryKeySigner::restore(std::span<const std::uint8_t> sealed) {
  if (auto failure = enter("restore")) return std::unexpected(*failure);
  auto found = keys_.find(name_of(sealed));
  if (found == keys_.end()) return std::unexpected(KeyFailure::Unrecoverable);
  return found->second.public_x963();
}

std::expected<std::vector<std::uint8_t>, KeyFailure> InMemoryKeySigner::sign(std::span<const std::uint8_t> sealed,
                                                                             std::span<const std::uint8_t> message) {
  if (auto failure = enter("sign")) return std::unexpected(*failure);
  auto found = keys_.find(name_of(sealed));
  if (found == keys_.end()) return std::unexpected(KeyFailure::Unrecoverable);
  return impostor ? impostor->sign(message) : found->second.sign(message);
}

std::expected<void, KeyFailure> InMemoryKeySigner::discard(std::span<const std::uint8_t> sealed) {
  if (auto failure = enter("discard")) return std::unexpected(*failure);
  keys_.erase(name_of(sealed));
  return {};
}

bool InMemoryKeySigner::discard_needs_blob() {
  (void)enter("discard_needs_blob");
  return needs_blob;
}

void InMemorySecureStore::before(const std::string& operation, std::function<void()> hook) {
  std::lock_guard lock(hooks_mutex_);
  hooks_[operation] = std::move(hook);
}

void InMemorySecureStore::clear_hooks() {
  std::map<std::string, std::function<void()>> cleared;
  {
    std::lock_guard lock(hooks_mutex_);
    cleared.swap(hooks_);
  }
}

std::optional<SecureStoreFailure> InMemorySecureStore::enter(const std::string& operation) {
  log_->push_back("SecureStore::" + operation);
  std::function<void()> run;
  {
    std::lock_guard lock(hooks_mutex_);
    if (auto hook = hooks_.find(operation); hook != hooks_.end()) {
      run = std::move(hook->second);
      hooks_.erase(hook);
    }
  }
  // Unlocked: a hook may set the next hook.
  if (run) run();
  auto& queued = failures_[operation];
  if (queued.empty()) return std::nullopt;
  const SecureStoreFailure failure = queued.front();
  queued.pop_front();
  return failure;
}

std::expected<std::optional<std::vector<std::uint8_t>>, SecureStoreFailure> InMemorySecureStore::load(
    std::uint32_t maximum_bytes) {
  if (auto failure = enter("load")) return std::unexpected(*failure);
  if (item && item->size() > maximum_bytes) return std::unexpected(SecureStoreFailure::TooLarge);
  return item;
}

std::expected<void, SecureStoreFailure> InMemorySecureStore::add(std::span<const std::uint8_t> bytes) {
  if (auto failure = enter("add")) return std::unexpected(*failure);
  if (item) return std::unexpected(SecureStoreFailure::Duplicate);
  item.emplace(bytes.begin(), bytes.end());
  return {};
}

std::expected<void, SecureStoreFailure> InMemorySecureStore::replace(std::span<const std::uint8_t> bytes) {
  if (auto failure = enter("replace")) return std::unexpected(*failure);
  if (!item) return std::unexpected(SecureStoreFailure::Missing);
  item.emplace(bytes.begin(), bytes.end());
  return {};
}

std::expected<void, SecureStoreFailure> InMemorySecureStore::remove() {
  if (auto failure = enter("remove")) return std::unexpected(*failure);
  item.reset();
  return {};
}

}  // namespace velunor::client::testing
