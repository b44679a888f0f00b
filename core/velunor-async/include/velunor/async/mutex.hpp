#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "velunor/async/semaphore.hpp"

namespace velunor::async {

template <typename T>
class Mutex;

// Access to the value of a locked Mutex; unlocking on destruction hands the
// lock to the oldest waiter.
template <typename T>
class MutexGuard {
 public:
  MutexGuard(MutexGuard&&) noexcept = default;
  MutexGuard& operator=(MutexGuard&&) noexcept = default;

  T& operator*() const noexcept { return *value_; }
  T* operator->() const noexcept { return value_; }

 private:
  friend class Mutex<T>;
  MutexGuard(SemaphorePermit permit, std::shared_ptr<void> keep, T* value)
      : keep_(std::move(keep)), permit_(std::move(permit)), value_(value) {}

  std::shared_ptr<void> keep_;  // released after the permit
  SemaphorePermit permit_;
  T* value_;
};

// A fair (first come, first served) asynchronous mutex around a value. Unlike
// a std::mutex its guard may be held across a suspension. Copies share one
// mutex and one value.
template <typename T>
class Mutex {
 public:
  explicit Mutex(T value = T()) : inner_(std::make_shared<Inner>(std::move(value))) {}

  boost::asio::awaitable<MutexGuard<T>> lock() const { return lock_inner(inner_); }

  std::optional<MutexGuard<T>> try_lock() const {
    auto permit = inner_->gate.try_acquire();
    if (!permit) return std::nullopt;
    return MutexGuard<T>(std::move(*permit), inner_, &inner_->value);
  }

 private:
  struct Inner {
    explicit Inner(T v) : value(std::move(v)) {}
    Semaphore gate{1};
    T value;
  };

  static boost::asio::awaitable<MutexGuard<T>> lock_inner(std::shared_ptr<Inner> inner) {
    auto permit = co_await inner->gate.acquire();
    T* value = &inner->value;
    co_return MutexGuard<T>(std::move(permit), std::move(inner), value);
  }

  std::shared_ptr<Inner> inner_;
};

}  // namespace velunor::async
