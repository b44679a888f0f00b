#pragma once

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "velunor/async/runtime_handle.hpp"
#include "velunor/async/watch.hpp"

namespace velunor::async {

// The core's multi-thread runtime with its stopping flag and stopped watch,
// shared by reference counting. Dropping the last reference shuts it down.
class CoreRuntime : public std::enable_shared_from_this<CoreRuntime> {
 public:
  // `workers` threads run tasks, a pool of at most 8 threads runs blocking
  // jobs, and every thread is named `thread_name` (cut to the 15 bytes a
  // thread name holds). Fails with the error of a thread that could not be
  // started, or invalid_argument for no workers or a name holding a NUL.
  static std::expected<std::shared_ptr<CoreRuntime>, std::error_code> with_workers(std::size_t workers,
                                                                                   std::string_view thread_name);

  CoreRuntime(const CoreRuntime&) = delete;
  CoreRuntime& operator=(const CoreRuntime&) = delete;
  ~CoreRuntime();

  const RuntimeHandle& handle() const noexcept { return handle_; }
  // The name the threads carry.
  const std::string& thread_name() const noexcept { return thread_name_; }

  // Sets the stopping flag; the first call also shuts the runtime down in the
  // background (tasks are aborted at their next suspension point, queued
  // blocking jobs dropped, running ones not waited for) and sets the stopped
  // watch to true. Never blocks, also on a worker of this runtime.
  void shutdown();
  // Runs `cleanup` as a task on this runtime and then shuts the runtime down,
  // returning at once. When the stopping flag is already set, `cleanup` is
  // dropped without running.
  void shutdown_after(boost::asio::awaitable<void> cleanup);
  // Shuts the runtime down and waits until every one of its threads has
  // ended: the workers once the aborted tasks and their operations are gone,
  // the blocking threads once their running job has returned. For the end of
  // a process, so that none of its threads still runs while the process's
  // static objects are destroyed. On one of this runtime's own threads it only
  // shuts down and returns false: a thread cannot wait for itself.
  bool shutdown_and_join();

  bool is_stopping() const noexcept { return stopping_.load(std::memory_order_acquire); }
  // The stopped watch: false until the runtime has been shut down; closed when
  // the runtime itself goes.
  watch::Receiver<bool> stopped() const { return stopped_.subscribe(); }

 private:
  CoreRuntime(std::shared_ptr<detail::Scheduler> scheduler, std::string thread_name);

  std::string thread_name_;
  RuntimeHandle handle_;
  watch::Sender<bool> stopped_{false};
  const std::shared_ptr<detail::Scheduler> scheduler_;
  std::atomic<bool> stopping_{false};
};

}  // namespace velunor::async
