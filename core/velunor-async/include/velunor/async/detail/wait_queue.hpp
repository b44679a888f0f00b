#pragma once

// The waiting machinery under every primitive of the kit: a FIFO queue of
// parked coroutines guarded by the primitive's own lock. Wakers unlink waiters
// under the lock and complete them after it is released, on the waiter's own
// executor; cancellation unlinks a waiter that is still parked.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace velunor::async::detail {

struct Waiter;
class WaitQueue;
class Wakeups;

// The state every primitive shares between its handles; `mutex` guards all of
// it and is never held across a suspension.
struct SharedState {
  virtual ~SharedState() = default;
  // Called under `mutex` after cancellation took a waiter out of `queue`, so a
  // primitive whose grants depend on the queue's head can pass them on.
  virtual void after_cancel(WaitQueue& queue, Wakeups& wakeups);

  std::mutex mutex;
};

// Completions collected under a lock; they are posted to their executors when
// this object is destroyed (declare it before the lock guard).
class Wakeups {
 public:
  Wakeups() = default;
  Wakeups(const Wakeups&) = delete;
  Wakeups& operator=(const Wakeups&) = delete;
  ~Wakeups();

  void add(std::shared_ptr<Waiter> waiter);

 private:
  std::vector<std::shared_ptr<Waiter>> woken_;
};

class WaitQueue {
 public:
  WaitQueue() = default;
  WaitQueue(const WaitQueue&) = delete;
  WaitQueue& operator=(const WaitQueue&) = delete;
  ~WaitQueue();

  bool empty() const noexcept { return waiters_.empty(); }
  std::size_t size() const noexcept { return waiters_.size(); }
  // The value the first waiter registered with (0 when empty).
  std::uint64_t front_value() const noexcept;
  // Unlink the first waiter; it resumes with `tag`. False when empty.
  bool wake_one(Wakeups& wakeups, std::uint64_t tag);
  void wake_all(Wakeups& wakeups, std::uint64_t tag);

 private:
  friend struct Waiter;
  friend struct WaitAccess;
  std::list<std::shared_ptr<Waiter>> waiters_;
};

// A non-owning reference to a callable, valid while the call that takes it runs.
template <typename Signature>
class FunctionRef;

template <typename R, typename... Args>
class FunctionRef<R(Args...)> {
 public:
  template <typename F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef>)
  FunctionRef(F& f) noexcept  // NOLINT(google-explicit-constructor)
      : object_(static_cast<void*>(&f)),
        call_([](void* o, Args... args) -> R { return (*static_cast<F*>(o))(std::forward<Args>(args)...); }) {}
  R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

 private:
  void* object_;
  R (*call_)(void*, Args...);
};

// Tag a waiter resumes with when `ready` held at registration time.
inline constexpr std::uint64_t ready_at_once = 0;

// Parks the calling coroutine at the back of `queue`. Under `state->mutex`,
// `ready` runs first: when it answers true nothing is registered and the wait
// completes with `ready_at_once`. Otherwise the waiter (carrying `value`) waits
// until a waker unlinks it and resumes with the waker's tag. Cancellation of a
// waiter still parked unlinks it and throws operation_aborted.
boost::asio::awaitable<std::uint64_t> park(std::shared_ptr<SharedState> state, WaitQueue& queue,
                                           FunctionRef<bool()> ready, std::uint64_t value = 0);

// Whether cancellation was requested for a coroutine, given its state
// (`co_await boost::asio::this_coro::cancellation_state`). A waiter that was
// woken but is cancelled before it resumes must not consume anything.
inline bool is_cancelled(const boost::asio::cancellation_state& state) noexcept {
  return state.cancelled() != boost::asio::cancellation_type::none;
}

[[noreturn]] void throw_cancelled();

}  // namespace velunor::async::detail
