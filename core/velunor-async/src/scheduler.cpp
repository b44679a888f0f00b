#include "scheduler.hpp"

#include <pthread.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/execution/outstanding_work.hpp>

#include <atomic>
#include <future>
#include <ostream>

#include "velunor/async/block_in_place.hpp"

namespace velunor::async {

std::ostream& operator<<(std::ostream& out, JoinError error) {
  switch (error) {
    case JoinError::Cancelled:
      return out << "Cancelled";
    case JoinError::Threw:
      return out << "Threw";
  }
  return out << "JoinError(" << static_cast<int>(error) << ")";
}

namespace detail {

namespace asio = boost::asio;

std::shared_ptr<TaskControl> new_task(const asio::any_io_executor& executor) {
  return std::make_shared<TaskControl>(asio::make_strand(executor));
}

void launch(const std::shared_ptr<TaskControl>& control, asio::awaitable<void> body, Scheduler* scheduler) {
  // The task never starts inside the spawning call, even when spawned from a
  // worker: the spawner may hold a lock that the new task takes at once. The
  // start is queued on the task's strand ahead of any abort of it.
  auto start = [&] {
    asio::post(control->strand, [control, body = std::move(body)]() mutable {
      const auto ended = [control] {
        control->done_on_strand = true;
        control->finished.store(true, std::memory_order_release);
        if (auto s = control->scheduler.lock()) s->forget(control->id);
      };
      // Aborted before it began (its runtime shut down meanwhile): the body
      // would run up to its first wait before the abort reached it, after its
      // runtime had stopped. It is dropped unrun instead, which closes the
      // task's result.
      if (control->abort_requested.load(std::memory_order_acquire)) {
        {
          const auto dropped = std::move(body);
        }
        ended();
        return;
      }
      asio::co_spawn(
          control->strand, std::move(body),
          asio::bind_cancellation_slot(control->signal.slot(),
                                       asio::bind_executor(control->strand, [ended](std::exception_ptr) { ended(); })));
    });
  };
  if (scheduler == nullptr) {
    start();
    return;
  }
  control->scheduler = scheduler->weak_from_this();
  control->keep_alive = scheduler->shared_from_this();
  if (!scheduler->admit(control, start)) {
    // Refused: the body is dropped unrun, which closes the task's result.
    control->finished.store(true, std::memory_order_release);
  }
}

void abort_task(const std::shared_ptr<TaskControl>& control) {
  control->abort_requested.store(true, std::memory_order_release);
  if (control->finished.load(std::memory_order_acquire)) return;
  // The cancellation signal belongs to the task's strand: emit it there.
  // The task may finish, and the last worker let go of the context, before
  // this post lands: the abort then stays queued until the context itself is
  // destroyed. It must not hold the task, whose control keeps the scheduler,
  // and with it the context, alive: that circle would never be broken.
  const auto work = asio::prefer(control->strand, asio::execution::outstanding_work.tracked);
  asio::post(work, [weak = std::weak_ptr<TaskControl>(control)] {
    const auto task = weak.lock();
    if (task && !task->done_on_strand) task->signal.emit(asio::cancellation_type::terminal);
  });
}

bool abort_requested(const TaskControl& control) noexcept {
  return control.abort_requested.load(std::memory_order_acquire);
}

bool is_finished(const TaskControl& control) noexcept { return control.finished.load(std::memory_order_acquire); }

std::string thread_name_for(std::string_view requested) {
  constexpr std::size_t limit = 15;  // Linux keeps 16 bytes including the terminator
  if (requested.size() <= limit) return std::string(requested);
  std::size_t cut = limit;
  // Do not split a UTF-8 sequence: back off over continuation bytes.
  while (cut > 0 && (static_cast<unsigned char>(requested[cut]) & 0xC0) == 0x80) --cut;
  return std::string(requested.substr(0, cut));
}

// Never the hint of one thread, even for one worker: with it the context
// keeps what a worker posts from inside a handler in that worker's own queue
// until the handler returns, so a worker that blocks in place would hide the
// very tasks it waits for from the worker that took its place.
Scheduler::Scheduler(std::string thread_name) : io(BOOST_ASIO_CONCURRENCY_HINT_SAFE), name(std::move(thread_name)) {
  work_.emplace(io.get_executor());
}

std::expected<std::shared_ptr<Scheduler>, std::error_code> Scheduler::start(std::size_t workers,
                                                                            std::string thread_name) {
  auto scheduler = std::make_shared<Scheduler>(std::move(thread_name));
  try {
    std::lock_guard lock(scheduler->mutex_);
    for (std::size_t i = 0; i < workers; ++i) {
      Scheduler* s = scheduler.get();
      scheduler->start_thread([s] { s->serve(); });
    }
  } catch (const std::system_error& error) {
    (void)scheduler->shutdown();
    return std::unexpected(error.code());
  }
  return scheduler;
}

namespace {
// The scheduler whose thread this is, if any.
thread_local const Scheduler* current_scheduler = nullptr;
// The scheduler whose queue this thread serves as a worker: none on a
// blocking thread, and none once the worker has handed its place over.
thread_local Scheduler* current_worker = nullptr;
}  // namespace

void Scheduler::serve() {
  current_worker = this;
  // One handler at a time: a worker that handed its place over leaves as
  // soon as the handler that blocked returns. No one has to wake it.
  while (current_worker == this) {
    // None run: the context has stopped for good.
    if (io.run_one() == 0) break;
  }
}

void Scheduler::start_thread(std::function<void()> body) {
  // Returns only once the new thread carries its name: a list of the
  // process's threads taken after a start shows every thread of the scheduler
  // by its name. Each thread keeps the scheduler alive until it ends; the last
  // one to let go destroys it.
  std::promise<void> named;
  auto ready = named.get_future();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([self = shared_from_this(), body = std::move(body), named = std::move(named), ended]() mutable {
    pthread_setname_np(pthread_self(), self->name.c_str());
    current_scheduler = self.get();
    named.set_value();
    body();
    ended->store(true, std::memory_order_release);
    self.reset();
  });
  threads_.push_back(Thread{std::move(thread), std::move(ended)});
  ready.wait();
}

void Scheduler::join_ended() {
  // A thread marked ended only lets go of its reference to the scheduler
  // before it is gone; the caller holds another one, so this is no wait.
  std::erase_if(threads_, [](Thread& entry) {
    if (!entry.ended->load(std::memory_order_acquire)) return false;
    entry.thread.join();
    return true;
  });
}

Scheduler::~Scheduler() {
  for (auto& entry : threads_) {
    if (entry.thread.get_id() == std::this_thread::get_id()) {
      entry.thread.detach();  // the last thread is letting go: it ends right after this
    } else if (entry.thread.joinable()) {
      entry.thread.join();
    }
  }
}

bool Scheduler::admit(const std::shared_ptr<TaskControl>& control, const std::function<void()>& start_task) {
  std::lock_guard lock(mutex_);
  if (stopping_) return false;
  control->id = next_id_++;
  tasks_.emplace(control->id, control);
  start_task();
  return true;
}

void Scheduler::forget(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  tasks_.erase(id);
}

bool Scheduler::shutdown() {
  std::vector<std::shared_ptr<TaskControl>> live;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    stopping_ = true;
    work_.reset();
    for (auto& [id, task] : tasks_) {
      if (auto control = task.lock()) live.push_back(std::move(control));
    }
  }
  for (auto& control : live) abort_task(control);
  std::deque<BlockingJob> dropped;
  {
    std::lock_guard lock(pool_mutex_);
    pool_shut_ = true;
    dropped.swap(jobs_);
  }
  pool_ready_.notify_all();
  // `dropped` goes here, outside every lock: each job's result closes unrun.
  return true;
}

bool Scheduler::join_threads() {
  if (current_scheduler == this) return false;
  std::lock_guard joining(join_mutex_);
  // A shut-down scheduler starts no thread, so the list is complete.
  std::vector<Thread> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  for (auto& entry : threads) {
    if (entry.thread.joinable()) entry.thread.join();
  }
  return true;
}

bool Scheduler::submit_blocking(BlockingJob job) {
  std::unique_lock lock(pool_mutex_);
  if (pool_shut_) return false;
  jobs_.push_back(std::move(job));
  if (jobs_.size() <= pool_idle_ || pool_threads_ >= max_blocking_threads) {
    lock.unlock();
    pool_ready_.notify_one();
    return true;
  }
  try {
    std::lock_guard threads_lock(mutex_);
    start_thread([this] { blocking_loop(); });
    ++pool_threads_;
  } catch (const std::system_error&) {
    if (pool_threads_ == 0) {
      BlockingJob refused = std::move(jobs_.back());
      jobs_.pop_back();
      lock.unlock();
      return false;
    }
  }
  return true;
}

void Scheduler::blocking_loop() {
  for (;;) {
    BlockingJob job;
    {
      std::unique_lock lock(pool_mutex_);
      ++pool_idle_;
      pool_ready_.wait(lock, [&] { return pool_shut_ || !jobs_.empty(); });
      --pool_idle_;
      if (pool_shut_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

void Scheduler::hand_over_while(const std::function<void()>& call) {
  bool replaced = false;
  {
    std::lock_guard lock(mutex_);
    // A shut-down scheduler starts no thread: its joiner's list is complete.
    if (!stopping_) {
      join_ended();
      try {
        start_thread([this] { serve(); });
        replaced = true;
      } catch (const std::system_error&) {
        // No thread to be had: the call still runs, only the other tasks wait.
      }
    }
  }
  if (replaced) current_worker = nullptr;
  call();
}

void run_in_place(const std::function<void()>& call) {
  if (current_worker == nullptr) {
    call();
    return;
  }
  current_worker->hand_over_while(call);
}

}  // namespace detail
}  // namespace velunor::async
