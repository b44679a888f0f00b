#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "VelunorCore/boundary_internal_error.hpp"

namespace VelunorCore {

namespace detail {
// Issuing past 2^64 - 2 would wrap: the process stops.
[[noreturn]] void handleCounterExhausted() noexcept;
inline constexpr std::uint64_t lastHandle = 18446744073709551614ull;
}  // namespace detail

// Shell objects lent to the core, under odd handles from 1 in steps of 2;
// each entry stands for one reference the core holds. Every operation runs
// entirely under the table's own lock, which is never held while shell or
// core code runs.
template <typename T>
class BoundaryHandleMap {
 public:
  // The first handle to issue (odd); tables start at 1.
  explicit BoundaryHandleMap(std::uint64_t firstHandle = 1) : current_(firstHandle) {}
  BoundaryHandleMap(const BoundaryHandleMap&) = delete;
  BoundaryHandleMap& operator=(const BoundaryHandleMap&) = delete;

  std::uint64_t insert(T value) {
    std::lock_guard lock(mutex_);
    return issue(std::move(value));
  }

  // Throws unexpectedStaleHandle for a handle not in the table.
  T get(std::uint64_t handle) const {
    std::lock_guard lock(mutex_);
    return find(handle)->second;
  }

  std::uint64_t clone(std::uint64_t handle) {
    std::lock_guard lock(mutex_);
    auto value = find(handle)->second;
    return issue(std::move(value));
  }

  T remove(std::uint64_t handle) {
    std::unique_lock lock(mutex_);
    auto entry = find(handle);
    T value = std::move(entry->second);
    map_.erase(entry);
    return value;
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return map_.size();
  }

 private:
  using Map = std::unordered_map<std::uint64_t, T>;

  typename Map::const_iterator find(std::uint64_t handle) const {
    auto entry = map_.find(handle);
    if (entry == map_.end()) throw BoundaryInternalError(BoundaryInternalError::Kind::unexpectedStaleHandle);
    return entry;
  }
  typename Map::iterator find(std::uint64_t handle) {
    auto entry = map_.find(handle);
    if (entry == map_.end()) throw BoundaryInternalError(BoundaryInternalError::Kind::unexpectedStaleHandle);
    return entry;
  }

  std::uint64_t issue(T value) {
    const auto handle = current_;
    if (handle >= detail::lastHandle) detail::handleCounterExhausted();
    current_ = handle + 2;
    map_.emplace(handle, std::move(value));
    return handle;
  }

  mutable std::mutex mutex_;
  Map map_;
  std::uint64_t current_;
};

}  // namespace VelunorCore
