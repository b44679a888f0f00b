#include "ports/memory_secure_store.hpp"

#include <algorithm>

namespace VelunorCore::testing {

void MemorySecureStore::failNext(const std::string& method, SecureStoreFailure failure) {
  std::lock_guard lock(mutex_);
  failures_.insert_or_assign(method, failure);
}

std::vector<std::string> MemorySecureStore::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void MemorySecureStore::waitForCalls(const std::string& method, std::size_t count) {
  std::unique_lock lock(mutex_);
  called_.wait(lock, [&] { return static_cast<std::size_t>(std::ranges::count(calls_, method)) >= count; });
}

std::optional<std::vector<std::uint8_t>> MemorySecureStore::item() const {
  std::lock_guard lock(mutex_);
  return item_;
}

std::optional<SecureStoreFailure> MemorySecureStore::enter(const std::string& method) {
  calls_.push_back(method);
  called_.notify_all();
  const auto planned = failures_.find(method);
  if (planned == failures_.end()) return std::nullopt;
  const auto failure = planned->second;
  failures_.erase(planned);
  return failure;
}

std::expected<std::optional<std::vector<std::uint8_t>>, BoundaryError<SecureStoreFailure>> MemorySecureStore::load(
    std::uint32_t maximum_bytes) {
  std::lock_guard lock(mutex_);
  if (const auto failure = enter("load")) return std::unexpected(*failure);
  if (item_ && item_->size() > maximum_bytes) return std::unexpected(SecureStoreFailure::TooLarge);
  return item_;
}

std::expected<void, BoundaryError<SecureStoreFailure>> MemorySecureStore::add(const std::vector<std::uint8_t>& bytes) {
  std::lock_guard lock(mutex_);
  if (const auto failure = enter("add")) return std::unexpected(*failure);
  if (item_) return std::unexpected(SecureStoreFailure::Duplicate);
  item_ = bytes;
  return {};
}

std::expected<void, BoundaryError<SecureStoreFailure>> MemorySecureStore::replace(
    const std::vector<std::uint8_t>& bytes) {
  std::lock_guard lock(mutex_);
  if (const auto failure = enter("replace")) return std::unexpected(*failure);
  if (!item_) return std::unexpected(SecureStoreFailure::Missing);
  item_ = bytes;
  return {};
}

std::expected<void, BoundaryError<SecureStoreFailure>> MemorySecureStore::delete_() {
  std::lock_guard lock(mutex_);
  if (const auto failure = enter("delete")) return std::unexpected(*failure);
  item_.reset();
  return {};
}

}  // namespace VelunorCore::testing
