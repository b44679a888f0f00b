#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "VelunorPlatform/Base/platform_error.hpp"
#include "VelunorPlatform/Simulated/manual_host_clock.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"

namespace VelunorPlatform {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// A main queue run by a thread of its own, which the fixture declares main.
class RunningMainQueue : public ::testing::Test {
 protected:
  RunningMainQueue() {
    std::promise<void> running;
    mainThread_ = std::thread([&] {
      queue_.post([&] { running.set_value(); });
      queue_.run();
    });
    running.get_future().wait();
  }
  ~RunningMainQueue() override {
    queue_.post([this] { queue_.stop(); });
    mainThread_.join();
  }

  MainQueue queue_;
  std::thread mainThread_;
};

TEST_F(RunningMainQueue, DispatchSyncFromAWorkerRunsOnMainAndReturnsWhenDone) {
  std::promise<std::pair<bool, bool>> answer;
  queue_.postBackground([&] {
    bool ranOnMain = false;
    queue_.dispatchSync([&] { ranOnMain = queue_.isMain(); });
    answer.set_value({queue_.isMain(), ranOnMain});
  });
  const auto [workerIsMain, ranOnMain] = answer.get_future().get();
  EXPECT_FALSE(workerIsMain);
  EXPECT_TRUE(ranOnMain);
}

TEST_F(RunningMainQueue, DispatchSyncOnMainRunsInlineBeforeLaterWork) {
  std::promise<std::vector<int>> answer;
  std::vector<int> order;
  queue_.post([&] {
    queue_.post([&order, &answer] {
      order.push_back(3);
      answer.set_value(order);
    });
    queue_.dispatchSync([&] { order.push_back(1); });
    order.push_back(2);
  });
  EXPECT_EQ(answer.get_future().get(), (std::vector<int>{1, 2, 3}));
}

// The main thread waiting on a thread that waits on it in turn: served, the
// wait ends, with or without the queue stopped before (as once the
// application's loop has ended), and a stop is still there afterwards.
TEST(MainQueue, ServeWhileRunsTheQueueForTheThreadItWaitsOn) {
  for (const bool stoppedBefore : {false, true}) {
    MainQueue queue;
    queue.poll();
    if (stoppedBefore) queue.stop();
    bool ranOnMain = false;
    bool waitedOffMain = false;
    queue.serveWhile([&] {
      waitedOffMain = !queue.isMain();
      queue.dispatchSync([&] { ranOnMain = queue.isMain(); });
    });
    EXPECT_TRUE(waitedOffMain) << stoppedBefore;
    EXPECT_TRUE(ranOnMain) << stoppedBefore;
    EXPECT_EQ(queue.runOne(false), !stoppedBefore);
  }
}

TEST(ManualHostClock, AdvancingWakesDueSleepersInOrderAndACancelledSleepEndsAtOnce) {
  MainQueue queue;
  queue.poll();
  Simulated::ManualHostClock clock(5'000);
  std::vector<std::pair<int, bool>> woken;
  const auto sleeper = [&](int milliseconds) -> asio::awaitable<void> {
    const bool elapsed = co_await clock.sleep(mainExecutor(queue), std::chrono::milliseconds(milliseconds));
    woken.emplace_back(milliseconds, elapsed);
  };
  asio::cancellation_signal cancel;
  for (int milliseconds : {30, 10, 20}) asio::co_spawn(mainExecutor(queue), sleeper(milliseconds), asio::detached);
  asio::co_spawn(mainExecutor(queue), sleeper(40), asio::bind_cancellation_slot(cancel.slot(), asio::detached));
  queue.poll();
  ASSERT_EQ(clock.pendingSleeps(), 4u);

  clock.advance(25ms);
  queue.poll();
  EXPECT_EQ(woken, (std::vector<std::pair<int, bool>>{{10, true}, {20, true}}));
  EXPECT_EQ(clock.hostNanoseconds(), 5'000u + 25'000'000u);
  EXPECT_EQ(clock.wallMilliseconds(), Simulated::ManualHostClock().wallMilliseconds() + 25);

  cancel.emit(asio::cancellation_type::terminal);
  queue.poll();
  EXPECT_EQ(woken.back(), (std::pair<int, bool>{40, false}));
  EXPECT_EQ(clock.hostNanoseconds(), 5'000u + 25'000'000u);

  clock.advance(5ms);
  queue.poll();
  EXPECT_EQ(woken.back(), (std::pair<int, bool>{30, true}));
  EXPECT_EQ(clock.pendingSleeps(), 0u);
}

// A sleep may start on any thread, whatever executor it resumes on: each
// telling must come once the count already shows the change, or a test
// that wakes on it finds nothing to advance and waits for good.
TEST(ManualHostClock, EachChangeOfTheSleepsIsToldOnceTheCountShowsItWhicheverThreadMadeIt) {
  MainQueue queue;
  queue.poll();
  Simulated::ManualHostClock clock;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::size_t> told;
  clock.setSleepsObserver([&] {
    const auto pending = clock.pendingSleeps();
    std::lock_guard lock(mutex);
    told.push_back(pending);
    changed.notify_all();
  });
  const auto toldTimes = [&](std::size_t count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return told.size() >= count; });
    return told;
  };

  // Started on a worker thread, with main as the clock's executor.
  asio::io_context worker;
  auto busy = asio::make_work_guard(worker);
  asio::cancellation_signal cancel;
  const auto sleeper = [&](std::chrono::milliseconds duration) -> asio::awaitable<void> {
    (void)co_await clock.sleep(mainExecutor(queue), duration);
  };
  asio::co_spawn(worker, sleeper(10ms), asio::detached);
  asio::co_spawn(worker, sleeper(20ms), asio::bind_cancellation_slot(cancel.slot(), asio::detached));
  std::thread running([&] { worker.run(); });
  EXPECT_EQ(toldTimes(2), (std::vector<std::size_t>{1, 2}));

  asio::post(worker, [&] { cancel.emit(asio::cancellation_type::terminal); });
  EXPECT_EQ(toldTimes(3).back(), 1u) << "a cancelled sleep is told";
  clock.advance(10ms);
  EXPECT_EQ(toldTimes(4).back(), 0u) << "a completed sleep is told";
  busy.reset();
  running.join();
  clock.advance(10ms);
  EXPECT_EQ(toldTimes(4).size(), 4u) << "an advance that completes nothing tells nothing";
}

TEST(PlatformError, CarriesItsUnderlyingErrorInEqualityAndDescription) {
  // A download that failed because the connection was lost.
  const PlatformError inner(std::string(ErrorDomain::urlLoading), -1009);
  const PlatformError outer(std::string(ErrorDomain::updates), 2001, inner);
  EXPECT_EQ(outer.underlying()->code(), -1009);
  EXPECT_EQ(outer.description(), "VelunorPlatform.Updates 2001 <- VelunorPlatform.URLLoading -1009");
  EXPECT_NE(outer, PlatformError(std::string(ErrorDomain::updates), 2001));
  EXPECT_EQ(outer, PlatformError(std::string(ErrorDomain::updates), 2001, inner));
}

}  // namespace
}  // namespace VelunorPlatform
