#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_support.hpp"
#include "velunor/async/instant_clock.hpp"
#include "velunor/async/oneshot.hpp"
#include "velunor/async/race.hpp"
#include "velunor/async/task.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/async/test_wall_clock.hpp"

namespace velunor::async {
namespace {

using namespace testing;

using testing::debug;

class TestClockTest : public ::testing::Test {
 protected:
  // Starts a task that sleeps `d` on the clock and then raises its flag.
  bool& sleeper(Duration d) {
    flags_.push_back(std::make_unique<bool>(false));
    bool& woke = *flags_.back();
    start(context_, [](TestClock clock, Duration duration, bool& flag) -> boost::asio::awaitable<void> {
      co_await clock.sleep(duration);
      flag = true;
    }(clock_, d, woke));
    settle(context_);
    return woke;
  }

  boost::asio::io_context context_;
  TestClock clock_;
  std::vector<std::unique_ptr<bool>> flags_;
};

TEST_F(TestClockTest, WakesASleeperExactlyAtItsDeadlineAndNotANanosecondEarlier) {
  bool& at_one = sleeper(Duration::from_seconds(1));
  bool& just_after = sleeper(Duration::of(1, 1));
  bool& at_two = sleeper(Duration::from_seconds(2));
  EXPECT_EQ(clock_.pending_sleepers(), 3u);

  clock_.advance(Duration::zero());
  settle(context_);
  EXPECT_EQ(clock_.pending_sleepers(), 3u);
  EXPECT_EQ(clock_.now(), Duration::zero());

  clock_.advance(Duration::from_seconds(1));
  // The due sleeper is unregistered by advance itself but runs only later, on
  // its own executor.
  EXPECT_EQ(clock_.pending_sleepers(), 2u);
  EXPECT_FALSE(at_one);
  settle(context_);
  EXPECT_TRUE(at_one);
  EXPECT_FALSE(just_after);
  EXPECT_FALSE(at_two);

  clock_.advance(Duration::from_seconds(1));  // the second 1 s step reaches 2 s
  settle(context_);
  EXPECT_TRUE(just_after);
  EXPECT_TRUE(at_two);
  EXPECT_EQ(clock_.pending_sleepers(), 0u);
  EXPECT_EQ(clock_.now(), Duration::from_seconds(2));
}

TEST_F(TestClockTest, WaitingForSleepersReturnsOnceThatManyAreRegistered) {
  // Already there: returns at once, also for none.
  clock_.wait_for_sleepers(0);
  sleeper(Duration::from_seconds(1));
  clock_.wait_for_sleepers(1);
  // Registered later by another thread: the waiting thread is woken by the
  // registrations themselves (a zero sleep registers nothing), and only once
  // the count is reached.
  std::thread other([this] {
    sleeper(Duration::zero());
    sleeper(Duration::from_seconds(2));
    sleeper(Duration::from_seconds(3));
  });
  clock_.wait_for_sleepers(3);
  EXPECT_GE(clock_.pending_sleepers(), 3u);
  other.join();
  EXPECT_EQ(clock_.pending_sleepers(), 3u);
}

TEST_F(TestClockTest, AdvancingAndSettlingWaitsForTheWokenSleepersToResume) {
  bool& at_one = sleeper(Duration::from_seconds(1));
  bool& also_at_one = sleeper(Duration::from_seconds(1));
  bool& at_two = sleeper(Duration::from_seconds(2));
  EXPECT_TRUE(clock_.has_reachable_sleeper());
  // The sleepers resume on their own thread, as a runtime's do.
  auto work = boost::asio::make_work_guard(context_);
  context_.restart();
  std::thread runner([this] { context_.run(); });
  struct Step {
    Duration by;
    std::uint32_t woken;
    std::uint32_t left;
  };
  for (const auto& step : {Step{Duration::from_millis(500), 0, 3}, Step{Duration::from_millis(500), 2, 1},
                           Step{Duration::zero(), 0, 1}, Step{Duration::from_seconds(1), 1, 0}}) {
    EXPECT_EQ(clock_.advance_and_settle(step.by), step.woken) << step.by;
    EXPECT_EQ(clock_.pending_sleepers(), step.left) << step.by;
  }
  EXPECT_FALSE(clock_.has_reachable_sleeper());
  work.reset();
  context_.stop();
  runner.join();
  EXPECT_TRUE(at_one);
  EXPECT_TRUE(also_at_one);
  EXPECT_TRUE(at_two);
  // A sleeper past the largest duration is one no advance reaches.
  bool& never = sleeper(Duration::max());
  EXPECT_EQ(clock_.pending_sleepers(), 1u);
  EXPECT_FALSE(clock_.has_reachable_sleeper());
  EXPECT_FALSE(never);
}

TEST_F(TestClockTest, SettlingEndsForAWokenSleeperWhoseTaskLetGoOfItsWait) {
  auto sleeping = spawn(context_.get_executor(), [](TestClock clock) -> boost::asio::awaitable<void> {
    co_await clock.sleep(Duration::from_seconds(1));
  }(clock_));
  settle(context_);
  ASSERT_EQ(clock_.pending_sleepers(), 1u);
  // Woken, then aborted before its executor resumed it: the settle on
  // another thread ends once the abandoned wait is gone.
  clock_.advance(Duration::from_seconds(1));
  sleeping.abort();
  std::thread settling([this] { EXPECT_EQ(clock_.advance_and_settle(Duration::zero()), 0u); });
  settle(context_);
  settling.join();
  EXPECT_EQ(clock_.pending_sleepers(), 0u);
}

TEST_F(TestClockTest, AZeroSleepCompletesAtOnceUncountedButTakesATicket) {
  bool& zero = sleeper(Duration::zero());
  EXPECT_TRUE(zero);
  EXPECT_EQ(clock_.pending_sleepers(), 0u);
  sleeper(Duration::from_millis(1500));
  EXPECT_EQ(debug(clock_), "TestClock { current: 0ns, ticket: 2, sleepers: {2: 1.5s} }");
}

TEST_F(TestClockTest, ASleepCountsFromItsFirstPollNotItsCreation) {
  auto sleep = clock_.sleep(Duration::from_seconds(1));
  clock_.advance(Duration::from_seconds(5));
  EXPECT_EQ(clock_.pending_sleepers(), 0u);
  bool woke = false;
  start(context_, [](boost::asio::awaitable<void> s, bool& flag) -> boost::asio::awaitable<void> {
    co_await std::move(s);
    flag = true;
  }(std::move(sleep), woke));
  settle(context_);
  // The deadline is 5 s + 1 s: taken when it was first awaited.
  EXPECT_FALSE(woke);
  EXPECT_EQ(clock_.pending_sleepers(), 1u);
  clock_.advance(Duration::from_seconds(1));
  settle(context_);
  EXPECT_TRUE(woke);
}

TEST_F(TestClockTest, AbandoningAWaitUnregistersItWithoutAnyAdvance) {
  auto [sender, receiver] = oneshot::channel<int>();
  std::optional<std::size_t> winner;
  start(
      context_,
      [](TestClock clock, oneshot::Receiver<int> rx, std::optional<std::size_t>& won) -> boost::asio::awaitable<void> {
        auto outcome = co_await race(clock.sleep(Duration::from_seconds(10)), rx.receive());
        won = outcome.index();
      }(clock_, std::move(receiver), winner));
  settle(context_);
  EXPECT_EQ(clock_.pending_sleepers(), 1u);
  ASSERT_TRUE(sender.send(7));
  settle(context_);
  EXPECT_EQ(winner, 1u);
  EXPECT_EQ(clock_.pending_sleepers(), 0u);
  EXPECT_EQ(clock_.now(), Duration::zero());
}

TEST_F(TestClockTest, ADeadlinePastTheLargestDurationIsNeverReached) {
  clock_.advance(Duration::from_seconds(1));
  bool beyond = false;
  auto never = spawn(context_.get_executor(), [](TestClock clock, bool& flag) -> boost::asio::awaitable<void> {
    co_await clock.sleep(Duration::max());
    flag = true;
  }(clock_, beyond));
  settle(context_);
  bool& far = sleeper(Duration::from_seconds(1'000'000));
  EXPECT_EQ(debug(clock_), "TestClock { current: 1s, ticket: 2, sleepers: {1: never, 2: 1000001s} }");
  clock_.advance(Duration::max());  // saturates instead of wrapping
  settle(context_);
  EXPECT_EQ(clock_.now(), Duration::max());
  EXPECT_TRUE(far);
  EXPECT_FALSE(beyond);
  EXPECT_EQ(clock_.pending_sleepers(), 1u);
  // Aborting the task abandons its sleep.
  never.abort();
  settle(context_);
  EXPECT_EQ(clock_.pending_sleepers(), 0u);
  EXPECT_FALSE(beyond);
}

TEST(InstantClock, ASleepMovesNowByExactlyItsDurationAndYieldsOnce) {
  boost::asio::io_context context;
  InstantClock clock;
  std::vector<std::string> order;
  start(context, [](InstantClock c, std::vector<std::string>& log) -> boost::asio::awaitable<void> {
    co_await c.sleep(Duration::from_seconds(5));
    log.push_back("slept 5s");
    co_await c.sleep(Duration::zero());
    log.push_back("slept 0s");
  }(clock, order));
  start(context, [](std::vector<std::string>& log) -> boost::asio::awaitable<void> {
    for (int step = 1; step <= 3; ++step) {
      log.push_back("step " + std::to_string(step));
      co_await testing::yield_once();
    }
  }(order));
  context.run();
  // Each sleep gives exactly one turn to the other task.
  EXPECT_EQ(order, (std::vector<std::string>{"step 1", "slept 5s", "step 2", "slept 0s", "step 3"}));
  EXPECT_EQ(clock.now(), Duration::from_seconds(5));
  EXPECT_EQ(debug(clock), "InstantClock { current: 5s }");
}

TEST(TestWallClocks, ReadTheLastValueSetIncludingBeforeTheEpoch) {
  TestWallClock wall(1'700'000'000'000);
  EXPECT_EQ(wall.epoch_milliseconds(), 1'700'000'000'000);
  wall.set(-86'400'001);
  EXPECT_EQ(wall.epoch_milliseconds(), -86'400'001);
  EXPECT_EQ(wall_clock::utc_date(wall.epoch_milliseconds()), "1969-12-30");
  EXPECT_EQ(debug(static_cast<const WallClock&>(wall)), "TestWallClock { milliseconds: -86400001 }");

  const FixedWallClock fixed(42);
  EXPECT_EQ(fixed.epoch_milliseconds(), 42);
  EXPECT_EQ(fixed.epoch_milliseconds(), 42);
  EXPECT_EQ(debug(static_cast<const WallClock&>(fixed)), "FixedWallClock { milliseconds: 42 }");
}

}  // namespace
}  // namespace velunor::async
