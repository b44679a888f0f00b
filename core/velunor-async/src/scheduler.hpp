#pragma once

// The machinery behind a CoreRuntime: an io_context run by named worker
// threads, a pool of named threads for blocking jobs, and the registry of live
// tasks that a shutdown aborts.

#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "velunor/async/task.hpp"

namespace velunor::async::detail {

struct TaskControl {
  explicit TaskControl(boost::asio::strand<boost::asio::any_io_executor> s) : strand(std::move(s)) {}

  // A runtime's task keeps the runtime's context alive while anything still
  // refers to the task: its strand must not outlive the context. (Declared
  // first, released last.)
  std::shared_ptr<Scheduler> keep_alive;
  boost::asio::strand<boost::asio::any_io_executor> strand;
  boost::asio::cancellation_signal signal;  // touched only on the strand
  bool done_on_strand = false;              // touched only on the strand
  std::atomic<bool> abort_requested{false};
  std::atomic<bool> finished{false};
  std::weak_ptr<Scheduler> scheduler;
  std::uint64_t id = 0;
};

using BlockingJob = std::move_only_function<void()>;

struct Scheduler : std::enable_shared_from_this<Scheduler> {
  static constexpr std::size_t max_blocking_threads = 8;

  // Starts `workers` threads named `thread_name`; fails with the error of the
  // thread that could not be started.
  static std::expected<std::shared_ptr<Scheduler>, std::error_code> start(std::size_t workers, std::string thread_name);
  explicit Scheduler(std::string thread_name);
  ~Scheduler();

  // Registers the task and runs `start_task` under the registry lock, so that a
  // shutdown either refuses the task or finds it. False once shut down.
  bool admit(const std::shared_ptr<TaskControl>& control, const std::function<void()>& start_task);
  void forget(std::uint64_t id);
  // Queues a job for the blocking pool; false (job dropped) once shut down.
  bool submit_blocking(BlockingJob job);
  // Never blocks: refuses new work, aborts every live task, drops queued
  // blocking jobs and lets the threads end once their work is gone. True for
  // the call that shut it down, false for every later one.
  bool shutdown();
  // After a shutdown: waits until every thread has ended. False, waiting for
  // nothing, on one of this scheduler's own threads.
  bool join_threads();
  // Runs `call` on this thread, one of the workers, after a new worker has
  // taken its place in the queue; this thread leaves the queue once the
  // handler it is running returns. Without a new worker (shut down, or no
  // thread to be had) `call` simply runs.
  void hand_over_while(const std::function<void()>& call);

  boost::asio::io_context io;
  const std::string name;

 private:
  struct Thread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;  // set as the thread's body has returned
  };

  void start_thread(std::function<void()> body);  // under mutex_; returns once the thread is named
  void serve();                                   // a worker's body
  void blocking_loop();
  void join_ended();  // under mutex_: joins the threads that have left, such as workers that handed over

  std::mutex mutex_;
  bool stopping_ = false;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  std::uint64_t next_id_ = 1;
  std::unordered_map<std::uint64_t, std::weak_ptr<TaskControl>> tasks_;
  std::vector<Thread> threads_;
  std::mutex join_mutex_;  // a second joiner waits for the first

  std::mutex pool_mutex_;
  std::condition_variable pool_ready_;
  std::deque<BlockingJob> jobs_;
  std::size_t pool_threads_ = 0;
  std::size_t pool_idle_ = 0;
  bool pool_shut_ = false;
};

// The name a thread can carry: at most 15 bytes, cut at a character boundary.
std::string thread_name_for(std::string_view requested);

}  // namespace velunor::async::detail
