#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <utility>

#include "velunor/async/detail/owned_state.hpp"
#include "velunor/async/runtime_handle.hpp"
#include "velunor/async/task.hpp"

namespace velunor::async {

// What "cancelled" is for an error type: E::cancelled() unless specialised.
template <typename E>
struct CancelledError {
  static E make() { return E::cancelled(); }
};

namespace detail {

// Aborts its task when destroyed unless disarmed; moving it moves the duty.
using AbortTaskGuard = OwnedState<TaskControl, &abort_task>;

template <typename T, typename E>
boost::asio::awaitable<std::expected<T, E>> join_or_abort(AbortTaskGuard guard,
                                                          JoinHandle<std::expected<T, E>> handle) {
  auto outcome = co_await std::move(handle).join();
  guard.disarm();
  // A task that threw or was aborted has no result of its own: it was cancelled.
  if (!outcome) co_return std::unexpected(CancelledError<E>::make());
  co_return std::move(*outcome);
}

}  // namespace detail

// Ties a task whose output is a T or an E to the one waiting for it: dropping
// the guard, or abandoning its join() before it completes, aborts the task
// (an abort of a finished task has no effect).
template <typename T, typename E>
class AbortOnDrop {
 public:
  explicit AbortOnDrop(JoinHandle<std::expected<T, E>> handle) : guard_(handle.control_), handle_(std::move(handle)) {}
  AbortOnDrop(AbortOnDrop&&) noexcept = default;
  AbortOnDrop& operator=(AbortOnDrop&&) noexcept = default;

  // The task's own result unchanged; E's cancelled error for a task that threw
  // or was aborted.
  boost::asio::awaitable<std::expected<T, E>> join() && {
    return detail::join_or_abort<T, E>(std::move(guard_), std::move(*handle_));
  }

 private:
  detail::AbortTaskGuard guard_;
  std::optional<JoinHandle<std::expected<T, E>>> handle_;
};

// Spawns `task` on the runtime behind `runtime` with its abort guard.
template <typename T, typename E>
AbortOnDrop<T, E> spawn_abort_on_drop(const RuntimeHandle& runtime, boost::asio::awaitable<std::expected<T, E>> task) {
  return AbortOnDrop<T, E>(runtime.spawn(std::move(task)));
}

}  // namespace velunor::async
