#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "velunor/async/detail/wait_queue.hpp"

namespace velunor::async {

class SemaphorePermit;

// A fair counting semaphore: waiters are served strictly in arrival order, so
// a waiter asking for many permits holds back later ones asking for few.
// Copies share one semaphore.
class Semaphore {
 public:
  explicit Semaphore(std::size_t permits);

  // Waits for `count` permits. A waiter abandoned after it was granted its
  // permits gives them back.
  boost::asio::awaitable<SemaphorePermit> acquire(std::size_t count = 1) const;
  // Fails while anyone is waiting, so it never overtakes a waiter.
  std::optional<SemaphorePermit> try_acquire(std::size_t count = 1) const;
  void add_permits(std::size_t count) const;
  std::size_t available_permits() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Permits held; they go back to the semaphore when this is destroyed.
class SemaphorePermit {
 public:
  SemaphorePermit(SemaphorePermit&& other) noexcept;
  SemaphorePermit& operator=(SemaphorePermit&& other) noexcept;
  ~SemaphorePermit();

  std::size_t count() const noexcept { return count_; }

 private:
  friend class Semaphore;
  SemaphorePermit(std::shared_ptr<Semaphore::State> state, std::size_t count) noexcept
      : state_(std::move(state)), count_(count) {}
  void release() noexcept;

  std::shared_ptr<Semaphore::State> state_;
  std::size_t count_ = 0;
};

}  // namespace velunor::async
