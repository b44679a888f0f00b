#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <exception>
#include <expected>
#include <iosfwd>
#include <memory>
#include <type_traits>
#include <utility>

#include "velunor/async/oneshot.hpp"

namespace velunor::async {

// Why a task gave no value.
enum class JoinError : std::uint8_t {
  Cancelled,  // aborted, or dropped before it finished (its runtime shut down)
  Threw,      // ended by an exception it did not catch
};

std::ostream& operator<<(std::ostream& out, JoinError error);

namespace detail {

struct TaskControl;
struct Scheduler;

// A control block for a new task that will run on its own strand over `executor`.
std::shared_ptr<TaskControl> new_task(const boost::asio::any_io_executor& executor);
// Starts `body` on the task's strand. With a scheduler, the task is registered
// so that shutting the scheduler down aborts it; a scheduler already shut down
// refuses the task and `body` is dropped without running.
void launch(const std::shared_ptr<TaskControl>& control, boost::asio::awaitable<void> body, Scheduler* scheduler);
// Requests cancellation of the task; no effect once it has finished.
void abort_task(const std::shared_ptr<TaskControl>& control);
bool abort_requested(const TaskControl& control) noexcept;
bool is_finished(const TaskControl& control) noexcept;

template <typename T>
using TaskResult = std::expected<T, JoinError>;

// The result's sender comes first: a frame dropped unrun destroys its
// parameters last to first, so the body, and what it holds, is gone before
// the result closes.
template <typename T>
boost::asio::awaitable<void> run_task(oneshot::Sender<TaskResult<T>> out, boost::asio::awaitable<T> body,
                                      std::shared_ptr<TaskControl> control) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(body);
      (void)out.send(TaskResult<T>());
    } else {
      (void)out.send(TaskResult<T>(co_await std::move(body)));
    }
  } catch (...) {
    (void)out.send(std::unexpected(abort_requested(*control) ? JoinError::Cancelled : JoinError::Threw));
  }
}

}  // namespace detail

template <typename T>
class JoinHandle;
template <typename T, typename E>
class AbortOnDrop;

namespace detail {
template <typename T>
JoinHandle<T> spawn_task(const boost::asio::any_io_executor& executor, boost::asio::awaitable<T> task,
                         Scheduler* scheduler);
}  // namespace detail

// The handle of a spawned task. Dropping it detaches the task; abort() asks it
// to stop at its next suspension point.
template <typename T>
class JoinHandle {
 public:
  JoinHandle(JoinHandle&&) noexcept = default;
  JoinHandle& operator=(JoinHandle&&) noexcept = default;

  void abort() const { detail::abort_task(control_); }
  bool is_finished() const noexcept { return detail::is_finished(*control_); }

  // The task's value, or why it has none. Abandoning the wait detaches the task.
  boost::asio::awaitable<std::expected<T, JoinError>> join() && {
    // A task whose frame went away without a result was dropped unfinished.
    return oneshot::detail::outcome_or<T, JoinError>(std::move(result_), JoinError::Cancelled);
  }

 private:
  template <typename, typename>
  friend class AbortOnDrop;
  friend JoinHandle detail::spawn_task<T>(const boost::asio::any_io_executor&, boost::asio::awaitable<T>,
                                          detail::Scheduler*);
  JoinHandle(std::shared_ptr<detail::TaskControl> control, oneshot::Receiver<detail::TaskResult<T>> result)
      : control_(std::move(control)), result_(std::move(result)) {}

  std::shared_ptr<detail::TaskControl> control_;
  oneshot::Receiver<detail::TaskResult<T>> result_;
};

namespace detail {
template <typename T>
JoinHandle<T> spawn_task(const boost::asio::any_io_executor& executor, boost::asio::awaitable<T> task,
                         Scheduler* scheduler) {
  auto [sender, receiver] = oneshot::channel<TaskResult<T>>();
  auto control = new_task(executor);
  launch(control, run_task<T>(std::move(sender), std::move(task), control), scheduler);
  return JoinHandle<T>(std::move(control), std::move(receiver));
}
}  // namespace detail

// Runs `task` as its own task on `executor` (on a strand of its own, so it is
// never resumed on two threads at once). Like every object that holds an
// executor, the handle must not outlive the executor's context; tasks of a
// runtime (RuntimeHandle::spawn) keep their runtime's context alive instead.
template <typename T>
JoinHandle<T> spawn(const boost::asio::any_io_executor& executor, boost::asio::awaitable<T> task) {
  return detail::spawn_task<T>(executor, std::move(task), nullptr);
}

}  // namespace velunor::async
