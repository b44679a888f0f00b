#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <iosfwd>
#include <memory>
#include <type_traits>
#include <utility>

#include "velunor/async/detail/owned_state.hpp"
#include "velunor/async/oneshot.hpp"
#include "velunor/async/task.hpp"

namespace velunor::async {

// Why a blocking job gave no value.
enum class BlockingError : std::uint8_t {
  Threw,   // the job ended by an exception
  NotRun,  // the job never ran: aborted before it started, or the pool shut down
};

std::ostream& operator<<(std::ostream& out, BlockingError error);

namespace detail {

template <typename R>
using BlockingResult = std::expected<R, BlockingError>;

bool submit_blocking(Scheduler& scheduler, std::move_only_function<void()> job);
boost::asio::any_io_executor scheduler_executor(Scheduler& scheduler);

// A job dropped unrun drops the sender of its outcome.
template <typename R>
boost::asio::awaitable<BlockingResult<R>> join_blocking(oneshot::Receiver<BlockingResult<R>> result) {
  return oneshot::detail::outcome_or<R, BlockingError>(std::move(result), BlockingError::NotRun);
}

}  // namespace detail

template <typename R>
class BlockingHandle;

class RuntimeHandle;

namespace detail {

inline void abort_job(const std::shared_ptr<std::atomic<bool>>& aborted) {
  aborted->store(true, std::memory_order_release);
}

// Sets the job's abort flag when destroyed unless disarmed; moving it moves
// the duty.
using AbortJobGuard = OwnedState<std::atomic<bool>, &abort_job>;

template <typename R>
boost::asio::awaitable<BlockingResult<R>> run_blocking_guarded(AbortJobGuard guard,
                                                               oneshot::Receiver<BlockingResult<R>> result) {
  auto outcome = co_await join_blocking<R>(std::move(result));
  guard.disarm();
  co_return outcome;
}

}  // namespace detail

// A job on the blocking pool. Dropping the handle lets the job run on;
// abort() keeps a job that has not started from ever running (one already
// running is not interrupted).
template <typename R>
class BlockingHandle {
 public:
  BlockingHandle(BlockingHandle&&) noexcept = default;
  BlockingHandle& operator=(BlockingHandle&&) noexcept = default;

  void abort() const { detail::abort_job(aborted_); }

  // Abandoning the wait lets the job run on.
  boost::asio::awaitable<std::expected<R, BlockingError>> join() && {
    return detail::join_blocking<R>(std::move(result_));
  }

 private:
  friend class RuntimeHandle;
  BlockingHandle(std::shared_ptr<std::atomic<bool>> aborted, oneshot::Receiver<detail::BlockingResult<R>> result)
      : aborted_(std::move(aborted)), result_(std::move(result)) {}

  std::shared_ptr<std::atomic<bool>> aborted_;
  oneshot::Receiver<detail::BlockingResult<R>> result_;
};

// A copyable handle of a runtime: spawns tasks on its workers and jobs on its
// blocking pool. Once the runtime is shut down, new tasks and jobs are refused
// (a task joins as Cancelled, a job as NotRun) without running.
class RuntimeHandle {
 public:
  explicit RuntimeHandle(std::shared_ptr<detail::Scheduler> scheduler) noexcept : scheduler_(std::move(scheduler)) {}

  boost::asio::any_io_executor executor() const { return detail::scheduler_executor(*scheduler_); }

  template <typename T>
  JoinHandle<T> spawn(boost::asio::awaitable<T> task) const {
    return detail::spawn_task<T>(executor(), std::move(task), scheduler_.get());
  }

  template <typename F, typename R = std::invoke_result_t<F&>>
  BlockingHandle<R> spawn_blocking(F job) const {
    auto [sender, receiver] = oneshot::channel<detail::BlockingResult<R>>();
    auto aborted = std::make_shared<std::atomic<bool>>(false);
    detail::submit_blocking(*scheduler_, [job = std::move(job), out = std::move(sender), aborted]() mutable {
      if (aborted->load(std::memory_order_acquire)) return;  // dropping `out` reports NotRun
      try {
        if constexpr (std::is_void_v<R>) {
          job();
          (void)out.send(detail::BlockingResult<R>());
        } else {
          (void)out.send(detail::BlockingResult<R>(job()));
        }
      } catch (...) {
        (void)out.send(std::unexpected(BlockingError::Threw));
      }
    });
    return BlockingHandle<R>(std::move(aborted), std::move(receiver));
  }

  // Runs `job` on the blocking pool and waits for it. Abandoning the wait keeps
  // a job that has not started from running.
  template <typename F, typename R = std::invoke_result_t<F&>>
  boost::asio::awaitable<std::expected<R, BlockingError>> run_blocking(F job) const {
    BlockingHandle<R> handle = spawn_blocking(std::move(job));
    return detail::run_blocking_guarded<R>(detail::AbortJobGuard(std::move(handle.aborted_)),
                                           std::move(handle.result_));
  }

 private:
  std::shared_ptr<detail::Scheduler> scheduler_;
};

}  // namespace velunor::async
