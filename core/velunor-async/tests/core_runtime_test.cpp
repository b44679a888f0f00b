#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <latch>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "scheduler.hpp"
#include "test_support.hpp"
#include "velunor/async/abort_on_drop.hpp"
#include "velunor/async/block_in_place.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/async/mpsc.hpp"
#include "velunor/async/notify.hpp"
#include "velunor/async/oneshot.hpp"
#include "velunor/async/race.hpp"
#include "velunor/async/test_clock.hpp"

namespace velunor::async {
namespace {

using namespace testing;  // with its asio alias

std::string current_thread_name() {
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

std::shared_ptr<CoreRuntime> make_runtime(std::size_t workers = 2, std::string_view name = "velunor-core") {
  auto runtime = CoreRuntime::with_workers(workers, name);
  if (!runtime) throw std::runtime_error("no runtime: " + runtime.error().message());
  return std::move(*runtime);
}

struct RuntimeError {
  int code = 0;
  static RuntimeError cancelled() { return {-1}; }
  friend bool operator==(RuntimeError, RuntimeError) = default;
};

// Waits on this thread, through a context of its own, for a value a runtime
// task sends: a latch, not a sleep.
template <typename T>
T receive_here(oneshot::Receiver<T>& rx) {
  asio::io_context context;
  return run_to_end(context, rx.receive()).value();
}

TEST(CoreRuntime, NamesEveryThreadAndRunsTheGivenNumberOfWorkers) {
  auto runtime = make_runtime(3);
  EXPECT_EQ(runtime->thread_name(), "velunor-core");
  std::latch all_running(3);
  std::mutex mutex;
  std::set<std::thread::id> workers;
  std::vector<std::string> names;
  std::vector<JoinHandle<void>> tasks;
  for (int i = 0; i < 3; ++i) {
    tasks.push_back(
        runtime->handle().spawn([](std::latch& latch, std::mutex& m, auto& ids, auto& seen) -> asio::awaitable<void> {
          {
            std::lock_guard lock(m);
            ids.insert(std::this_thread::get_id());
            seen.push_back(current_thread_name());
          }
          latch.arrive_and_wait();  // only three threads at once can get past this
          co_return;
        }(all_running, mutex, workers, names)));
  }
  for (auto& task : tasks) EXPECT_TRUE(testing::block_on(runtime->handle().executor(), std::move(task).join()));
  EXPECT_EQ(workers.size(), 3u);
  EXPECT_EQ(names, (std::vector<std::string>(3, "velunor-core")));
  auto blocking_name = testing::block_on(runtime->handle().executor(),
                                         runtime->handle().run_blocking([] { return current_thread_name(); }));
  EXPECT_EQ(blocking_name, "velunor-core");
}

TEST(CoreRuntime, ShortensANameToTheFifteenBytesAThreadNameHolds) {
  auto runtime = make_runtime(1, "velunor-keyboard");
  EXPECT_EQ(runtime->thread_name(), "velunor-keyboar");
  auto name = testing::block_on(runtime->handle().executor(),
                                []() -> asio::awaitable<std::string> { co_return current_thread_name(); }());
  EXPECT_EQ(name, "velunor-keyboar");

  EXPECT_EQ(CoreRuntime::with_workers(0, "none").error(), std::make_error_code(std::errc::invalid_argument));
  EXPECT_EQ(CoreRuntime::with_workers(1, std::string_view("a\0b", 3)).error(),
            std::make_error_code(std::errc::invalid_argument));
}

TEST(CoreRuntime, ShutdownTwiceSetsTheStoppedWatchOnce) {
  auto runtime = make_runtime();
  auto stopped = runtime->stopped();
  EXPECT_FALSE(runtime->is_stopping());
  EXPECT_EQ(stopped.has_changed(), false);
  EXPECT_FALSE(stopped.borrow());
  runtime->shutdown();
  runtime->shutdown();
  EXPECT_TRUE(runtime->is_stopping());
  EXPECT_EQ(stopped.has_changed(), true);
  EXPECT_TRUE(stopped.borrow_and_update());
  EXPECT_EQ(stopped.has_changed(), false);  // one version for both calls
}

TEST(CoreRuntime, ShutdownAfterRunsTheCleanUpThenStops) {
  auto runtime = make_runtime();
  auto stopped = runtime->stopped();
  auto [go_tx, go_rx] = oneshot::channel<int>();
  auto [ran_tx, ran_rx] = oneshot::channel<int>();
  runtime->shutdown_after([](oneshot::Receiver<int> go, oneshot::Sender<int> ran) -> asio::awaitable<void> {
    (void)co_await go.receive();
    (void)ran.send(1);
  }(std::move(go_rx), std::move(ran_tx)));
  EXPECT_TRUE(runtime->is_stopping());

  // A second clean-up is dropped without running.
  bool second_ran = false;
  auto [second_tx, second_rx] = oneshot::channel<int>();
  runtime->shutdown_after([](bool& flag, oneshot::Receiver<int>) -> asio::awaitable<void> {
    flag = true;
    co_return;
  }(second_ran, std::move(second_rx)));
  EXPECT_TRUE(second_tx.is_closed());  // its frame, and the receiver in it, are gone
  EXPECT_FALSE(second_ran);

  EXPECT_EQ(stopped.has_changed(), false);
  ASSERT_TRUE(go_tx.send(1));
  EXPECT_EQ(receive_here(ran_rx), 1);
  asio::io_context here;
  EXPECT_TRUE(run_to_end(here, stopped.changed()));
  EXPECT_TRUE(stopped.borrow());
}

TEST(CoreRuntime, ShutdownAfterAShutdownDropsTheCleanUpUnrun) {
  auto runtime = make_runtime();
  runtime->shutdown();
  bool ran = false;
  auto [tx, rx] = oneshot::channel<int>();
  runtime->shutdown_after([](bool& flag, oneshot::Receiver<int>) -> asio::awaitable<void> {
    flag = true;
    co_return;
  }(ran, std::move(rx)));
  EXPECT_TRUE(tx.is_closed());
  EXPECT_FALSE(ran);
}

// A task whose start still waits in the queue when the runtime shuts down
// never runs, not even up to its first wait, and its result closes.
TEST(CoreRuntime, ATaskNotYetStartedAtTheShutdownNeverRuns) {
  auto runtime = make_runtime(1, "queued-runtime");
  std::latch holding(1);
  std::latch release(1);
  // The only worker is held inside a task, so the next start stays queued.
  (void)runtime->handle().spawn([](std::latch& held, std::latch& go) -> asio::awaitable<void> {
    held.count_down();
    go.wait();
    co_return;
  }(holding, release));
  holding.wait();
  std::atomic<bool> ran{false};
  auto [tx, rx] = oneshot::channel<int>();
  auto queued = runtime->handle().spawn([](std::atomic<bool>& flag, oneshot::Receiver<int>) -> asio::awaitable<void> {
    flag.store(true);
    co_return;
  }(ran, std::move(rx)));
  runtime->shutdown();
  release.count_down();
  EXPECT_TRUE(runtime->shutdown_and_join());
  EXPECT_FALSE(ran.load()) << "started after the shutdown";
  EXPECT_TRUE(queued.is_finished());
  EXPECT_TRUE(tx.is_closed()) << "the body was dropped";
}

TEST(CoreRuntime, ShutdownFromOneOfItsOwnWorkersDoesNotBlock) {
  auto runtime = make_runtime();
  auto [done_tx, done_rx] = oneshot::channel<bool>();
  (void)runtime->handle().spawn(
      [](std::shared_ptr<CoreRuntime> rt, oneshot::Sender<bool> done) -> asio::awaitable<void> {
        rt->shutdown();
        (void)done.send(rt->stopped().borrow());
        co_return;
      }(runtime, std::move(done_tx)));
  EXPECT_TRUE(receive_here(done_rx));
}

// A task spawned from a worker must not start inside the spawning call: the
// spawner may hold a lock that the new task takes at once.
TEST(CoreRuntime, ATaskSpawnedFromAWorkerStartsAfterTheSpawnReturns) {
  auto runtime = make_runtime(1);
  auto [done_tx, done_rx] = oneshot::channel<bool>();
  (void)runtime->handle().spawn([](RuntimeHandle handle, oneshot::Sender<bool> done) -> asio::awaitable<void> {
    auto lock = std::make_shared<std::mutex>();
    auto spawned_returned = std::make_shared<std::atomic<bool>>(false);
    std::unique_lock held(*lock);
    (void)handle.spawn([](std::shared_ptr<std::mutex> m, std::shared_ptr<std::atomic<bool>> returned,
                          oneshot::Sender<bool> out) -> asio::awaitable<void> {
      std::lock_guard taken(*m);
      (void)out.send(returned->load());
      co_return;
    }(lock, spawned_returned, std::move(done)));
    spawned_returned->store(true);
    held.unlock();
    co_return;
  }(runtime->handle(), std::move(done_tx)));
  EXPECT_TRUE(receive_here(done_rx));
}

TEST(CoreRuntime, DroppingTheLastReferenceStopsItAndWakesWaiters) {
  auto runtime = make_runtime();
  auto stopped = runtime->stopped();
  auto [tx, rx] = oneshot::channel<int>();
  auto parked = runtime->handle().spawn([](oneshot::Receiver<int> r) -> asio::awaitable<int> {
    co_return (co_await r.receive()).value_or(-1);
  }(std::move(rx)));
  auto handle = runtime->handle();
  asio::io_context here;
  std::optional<std::expected<void, ChannelClosed>> woke;
  testing::start(here, [](watch::Receiver<bool>& s, auto& out) -> asio::awaitable<void> {
    out = co_await s.changed();
  }(stopped, woke));
  testing::settle(here);
  EXPECT_FALSE(woke);

  runtime.reset();
  here.run();  // until the waiter is woken from the runtime's side
  ASSERT_TRUE(woke);
  EXPECT_TRUE(woke->has_value());
  EXPECT_TRUE(stopped.borrow());
  // The runtime is gone: its watch is closed, its parked task cancelled.
  EXPECT_EQ(run_to_end(here, stopped.changed()), std::unexpected(ChannelClosed{}));
  EXPECT_EQ(run_to_end(here, std::move(parked).join()), std::unexpected(JoinError::Cancelled));
  EXPECT_TRUE(tx.is_closed());
  // New work is refused without running.
  EXPECT_EQ(run_to_end(here, handle.spawn([]() -> asio::awaitable<int> { co_return 1; }()).join()),
            std::unexpected(JoinError::Cancelled));
  EXPECT_EQ(run_to_end(here, handle.run_blocking([] { return 1; })), std::unexpected(BlockingError::NotRun));
}

TEST(CoreRuntime, AbortOnDropJoinsAFailedTaskAsCancelled) {
  auto runtime = make_runtime();
  auto guard = spawn_abort_on_drop<int, RuntimeError>(runtime->handle(),
                                                      []() -> asio::awaitable<std::expected<int, RuntimeError>> {
                                                        throw std::logic_error("broken invariant");
                                                        co_return 1;
                                                      }());
  EXPECT_EQ(testing::block_on(runtime->handle().executor(), std::move(guard).join()),
            std::unexpected(RuntimeError::cancelled()));

  auto [tx, rx] = oneshot::channel<int>();
  {
    auto dropped = spawn_abort_on_drop<int, RuntimeError>(
        runtime->handle(), [](oneshot::Receiver<int> r) -> asio::awaitable<std::expected<int, RuntimeError>> {
          co_return (co_await r.receive()).value_or(-1);
        }(std::move(rx)));
  }
  asio::io_context here;
  run_to_end(here, tx.closed());  // the aborted task let go of its receiver
}

TEST(CoreRuntime, BlockingJobsReportFailuresAndNeverHang) {
  auto runtime = make_runtime();
  const auto& handle = runtime->handle();
  EXPECT_EQ(testing::block_on(handle.executor(), handle.run_blocking([] { return 7; })), 7);
  EXPECT_EQ(testing::block_on(handle.executor(), handle.run_blocking([]() -> int { throw std::runtime_error("x"); })),
            std::unexpected(BlockingError::Threw));

  // Eight jobs occupy the whole pool; a ninth waits in the queue.
  std::latch started(8);
  std::latch release(1);
  std::atomic<int> running{0};
  std::vector<BlockingHandle<int>> jobs;
  for (int i = 0; i < 9; ++i) {
    jobs.push_back(handle.spawn_blocking([&, i] {
      running.fetch_add(1);
      started.count_down();
      release.wait();
      return i;
    }));
  }
  started.wait();
  EXPECT_EQ(running.load(), 8);
  auto aborted = handle.spawn_blocking([] { return -1; });
  aborted.abort();
  runtime->shutdown();  // the queued jobs are dropped, the running ones go on
  asio::io_context here;
  EXPECT_EQ(run_to_end(here, std::move(jobs.back()).join()), std::unexpected(BlockingError::NotRun));
  EXPECT_EQ(run_to_end(here, std::move(aborted).join()), std::unexpected(BlockingError::NotRun));
  jobs.pop_back();
  release.count_down();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(run_to_end(here, std::move(jobs[i]).join()), i);
  EXPECT_EQ(running.load(), 8);
}

// How many threads the process has, as the kernel counts them.
long thread_count() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Threads:")) return std::stol(line.substr(8));
  }
  return -1;
}

// The names of the process's threads, as the kernel lists them now. The
// kernel's listing of a process's threads stops short, or skips one, when a
// thread ends while it is read; a listing is taken as whole only when it
// holds as many threads as the process had just before and just after it.
// Threads end only a finite number of times, so the listing is soon whole.
std::vector<std::string> thread_names() {
  for (;;) {
    const long before = thread_count();
    std::vector<std::string> names;
    long listed = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      ++listed;
      std::ifstream comm(task.path() / "comm");
      std::string name;
      if (std::getline(comm, name)) names.push_back(name);
    }
    if (listed == before && thread_count() == before && std::cmp_equal(names.size(), listed)) return names;
  }
}

// Threads that marked themselves and have not ended yet. The mark is a
// thread-local object, destroyed as its thread ends and before a join of
// that thread can return; the kernel's list of threads is no such witness,
// as it may still show a thread for a moment after it was joined.
struct MarkedThreads {
  std::atomic<int> marked{0};
  std::atomic<int> running{0};
  std::mutex mutex;
  std::vector<pid_t> ids;
};
MarkedThreads marked_threads;

void mark_this_thread() {
  struct Mark {
    Mark() {
      marked_threads.marked.fetch_add(1);
      marked_threads.running.fetch_add(1);
      const std::lock_guard lock(marked_threads.mutex);
      marked_threads.ids.push_back(gettid());
    }
    Mark(const Mark&) = delete;
    Mark& operator=(const Mark&) = delete;
    ~Mark() { marked_threads.running.fetch_sub(1); }
  };
  thread_local const Mark mark;
}

// The ids of the last `count` threads marked.
std::vector<pid_t> last_marked(std::size_t count) {
  const std::lock_guard lock(marked_threads.mutex);
  const auto& ids = marked_threads.ids;
  return {ids.end() - static_cast<std::ptrdiff_t>(std::min(count, ids.size())), ids.end()};
}

// The name the kernel gives a thread of this process.
std::string thread_name_of(pid_t id) {
  std::ifstream comm(std::filesystem::path("/proc/self/task") / std::to_string(id) / "comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// A process ends its runtime before its static objects go: once the join
// returns, no thread of the runtime is left, a parked task was aborted and a
// running blocking job had returned.
TEST(CoreRuntime, ShutdownAndJoinReturnsOnlyOnceEveryThreadHasEnded) {
  auto runtime = make_runtime(2, "joined-runtime");
  EXPECT_EQ(std::ranges::count(thread_names(), "joined-runtime"), 2);  // named before the start returns
  auto [tx, rx] = oneshot::channel<int>();
  auto parked = runtime->handle().spawn([](oneshot::Receiver<int> r) -> asio::awaitable<int> {
    co_return (co_await r.receive()).value_or(-1);
  }(std::move(rx)));
  std::latch started(1);
  std::latch release(1);
  std::atomic<bool> returned{false};
  const int marked_before = marked_threads.marked.load();
  auto job = runtime->handle().spawn_blocking([&] {
    mark_this_thread();
    started.count_down();
    release.wait();
    std::this_thread::yield();
    returned.store(true);
  });
  started.wait();
  // Each worker marks itself: the first task holds its worker until the
  // other worker runs the second.
  std::latch on_both_workers(2);
  for (int i = 0; i < 2; ++i) {
    (void)runtime->handle().spawn([](std::latch& both) -> asio::awaitable<void> {
      mark_this_thread();
      both.arrive_and_wait();
      co_return;
    }(on_both_workers));
  }
  on_both_workers.wait();
  // Each marked thread is one of the runtime's, by the name its id has.
  ASSERT_EQ(marked_threads.marked.load() - marked_before, 3) << "every thread of the runtime is marked";
  for (const pid_t id : last_marked(3)) EXPECT_EQ(thread_name_of(id), "joined-runtime") << id;
  // And the runtime runs no other.
  EXPECT_EQ(std::ranges::count(thread_names(), "joined-runtime"), 3);

  // A worker cannot wait for itself: there the call only shuts down.
  auto [own_tx, own_rx] = oneshot::channel<bool>();
  (void)runtime->handle().spawn(
      [](std::shared_ptr<CoreRuntime> rt, oneshot::Sender<bool> out) -> asio::awaitable<void> {
        (void)out.send(rt->shutdown_and_join());
        co_return;
      }(runtime, std::move(own_tx)));
  EXPECT_EQ(receive_here(own_rx), false);
  EXPECT_TRUE(runtime->is_stopping());

  release.count_down();
  EXPECT_TRUE(runtime->shutdown_and_join());
  EXPECT_TRUE(returned.load());
  EXPECT_EQ(marked_threads.running.load(), 0) << "a thread of the runtime had not ended";
  EXPECT_TRUE(runtime->shutdown_and_join());  // a second call has nothing left to wait for
  asio::io_context here;
  EXPECT_EQ(run_to_end(here, std::move(parked).join()), std::unexpected(JoinError::Cancelled));
  EXPECT_TRUE(tx.is_closed());
  EXPECT_TRUE(run_to_end(here, std::move(job).join()));
}

// A task on the one worker blocks in place until a beat of another task: one
// it queued itself just before it blocked, due on a clock the test moves only
// while the call blocks. The blocked task reports back through a promise of
// its own, so nothing from outside wakes the runtime once the call returns.
TEST(CoreRuntime, BlockInPlaceLetsTheOtherTasksOfTheOneWorkerGoOn) {
  auto runtime = make_runtime(1, "in-place");
  auto clock = std::make_shared<TestClock>();
  std::promise<std::string> finished;
  auto done = finished.get_future();
  const int marked_before = marked_threads.marked.load();
  (void)runtime->handle().spawn([](RuntimeHandle handle, std::shared_ptr<TestClock> beats,
                                   std::promise<std::string> out) -> asio::awaitable<void> {
    mark_this_thread();
    std::promise<std::string> beat;
    auto beaten = beat.get_future();
    (void)handle.spawn([](std::shared_ptr<TestClock> on, std::promise<std::string> told) -> asio::awaitable<void> {
      co_await on->sleep(Duration::from_seconds(5));
      told.set_value(current_thread_name());
    }(beats, std::move(beat)));
    out.set_value(block_in_place([&] { return beaten.get(); }));
    co_return;
  }(runtime->handle(), clock, std::move(finished)));
  // The beat waits on the clock: it has run while the call blocks.
  clock->wait_for_sleepers(1);
  EXPECT_EQ(std::ranges::count(thread_names(), "in-place"), 2) << "the blocked worker and the one in its place";
  clock->advance(Duration::from_seconds(5));
  EXPECT_EQ(done.get(), "in-place");
  // The runtime runs tasks on as before, on the worker in the blocked one's
  // place (the one that handed over serves no more), and the thread that
  // handed over has left with the rest.
  EXPECT_EQ(testing::block_on(runtime->handle().executor(),
                              []() -> asio::awaitable<std::string> {
                                mark_this_thread();
                                co_return current_thread_name();
                              }()),
            "in-place");
  EXPECT_EQ(marked_threads.marked.load() - marked_before, 2) << "the worker that handed over and its successor";
  EXPECT_TRUE(runtime->shutdown_and_join());
  EXPECT_EQ(marked_threads.running.load(), 0) << "a thread of the runtime had not ended";
}

// Where there is no worker's place to hand over the call just runs: off a
// runtime, on a blocking thread, and for a second call of a task whose
// thread has handed over already (no third thread joins the queue).
TEST(CoreRuntime, BlockInPlaceWithoutAWorkersPlaceRunsTheCallDirectly) {
  const auto here = std::this_thread::get_id();
  EXPECT_EQ(block_in_place([] { return std::this_thread::get_id(); }), here);
  int calls = 0;
  block_in_place([&] { ++calls; });
  EXPECT_EQ(calls, 1);

  auto runtime = make_runtime(1, "in-place-twice");
  const auto on_blocking = testing::block_on(runtime->handle().executor(), runtime->handle().run_blocking([] {
    return block_in_place([] { return std::ranges::count(thread_names(), "in-place-twice"); });
  }));
  EXPECT_EQ(on_blocking, 2) << "the worker and the blocking thread only";
  const auto counts = testing::block_on(runtime->handle().executor(), []() -> asio::awaitable<std::vector<long>> {
    std::vector<long> seen;
    for (int call = 0; call < 2; ++call) {
      seen.push_back(
          block_in_place([] { return static_cast<long>(std::ranges::count(thread_names(), "in-place-twice")); }));
    }
    co_return seen;
  }());
  EXPECT_EQ(counts, (std::vector<long>{3, 3})) << "the blocking thread, the caller and one worker in its place";
  EXPECT_TRUE(runtime->shutdown_and_join());
}

// An abort decided while a task still looked unfinished may reach the task's
// strand only once the last worker has let go of the context. The abort then
// waits in a context that nobody runs; it must not keep the task, and through
// the task the scheduler and its context, alive.
TEST(CoreRuntime, AnAbortQueuedAfterTheWorkersLetGoKeepsNothingAlive) {
  auto started = detail::Scheduler::start(1, "late-abort");
  ASSERT_TRUE(started);
  std::shared_ptr<detail::Scheduler> scheduler = std::move(*started);
  const std::weak_ptr<detail::Scheduler> watched = scheduler;
  // A control as a runtime task holds it: keeping its scheduler alive.
  auto control = detail::new_task(scheduler->io.get_executor());
  control->keep_alive = scheduler;
  ASSERT_TRUE(scheduler->shutdown());
  ASSERT_TRUE(scheduler->join_threads());  // no worker runs the context any more
  ASSERT_FALSE(detail::is_finished(*control));

  detail::abort_task(control);
  control.reset();
  scheduler.reset();
  EXPECT_TRUE(watched.expired());
}

// Many producers and one consumer on several threads, with both ends losing
// races all the time: every item arrives exactly once.
TEST(CoreRuntime, AbandonedSendsAndReceivesLoseAndDuplicateNothing) {
  auto runtime = make_runtime(4);
  const auto& handle = runtime->handle();
  constexpr int producers = 4;
  constexpr int per_producer = 250;
  auto [tx, rx] = mpsc::channel<int>(3);
  Notify interrupt;

  std::vector<JoinHandle<int>> senders;
  for (int p = 0; p < producers; ++p) {
    senders.push_back(handle.spawn([](mpsc::Sender<int> out, Notify stop, int first) -> asio::awaitable<int> {
      int lost = 0;
      for (int v = first; v < first + per_producer; ++v) {
        // A send that loses its race sent nothing: send the same value again.
        while ((co_await race(out.send(v), stop.notified())).index() == 1) ++lost;
      }
      co_return lost;
    }(tx, interrupt, p * per_producer)));
  }
  { auto last = std::move(tx); }

  auto consumer = handle.spawn([](mpsc::Receiver<int> in, Notify stop) -> asio::awaitable<std::vector<int>> {
    std::vector<int> got;
    for (;;) {
      auto outcome = co_await race(in.receive(), stop.notified());
      if (outcome.index() == 1) continue;  // lost: nothing was taken
      auto item = std::get<0>(std::move(outcome));
      if (!item) break;
      got.push_back(*item);
    }
    co_return got;
  }(std::move(rx), interrupt));

  std::atomic<bool> done{false};
  auto ticker = handle.spawn([](Notify n, std::atomic<bool>& stop) -> asio::awaitable<void> {
    while (!stop.load()) {
      n.notify_waiters();
      n.notify_one();
      co_await testing::yield_once();
    }
  }(interrupt, done));

  auto got = testing::block_on(handle.executor(), std::move(consumer).join());
  done.store(true);
  ASSERT_TRUE(got);
  std::sort(got->begin(), got->end());
  std::vector<int> expected(producers * per_producer);
  for (int i = 0; i < producers * per_producer; ++i) expected[i] = i;
  EXPECT_EQ(*got, expected);
  for (auto& sender : senders) EXPECT_TRUE(testing::block_on(handle.executor(), std::move(sender).join()));
  EXPECT_TRUE(testing::block_on(handle.executor(), std::move(ticker).join()));
}

}  // namespace
}  // namespace velunor::async
