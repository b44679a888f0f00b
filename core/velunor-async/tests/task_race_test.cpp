#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "test_support.hpp"
#include "velunor/async/abort_on_drop.hpp"
#include "velunor/async/mpsc.hpp"
#include "velunor/async/oneshot.hpp"
#include "velunor/async/race.hpp"
#include "velunor/async/task.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/async/timeout.hpp"

namespace velunor::async {
namespace {

using namespace testing;  // with its asio alias

// An error type that knows what "cancelled" is for it.
struct TaskError {
  std::string what;
  static TaskError cancelled() { return {"cancelled"}; }
  friend bool operator==(const TaskError&, const TaskError&) = default;
};

asio::awaitable<int> value_now(int v) { co_return v; }

asio::awaitable<int> throw_now() {
  throw std::runtime_error("broken");
  co_return 0;
}

asio::awaitable<void> raise_flag(bool& flag) {
  flag = true;
  co_return;
}

asio::awaitable<int> wait_for(oneshot::Receiver<int> rx) { co_return (co_await rx.receive()).value_or(-1); }

TEST(Race, AFirstBranchReadyAtOnceWinsAndTheSecondNeverRuns) {
  asio::io_context context;
  bool second_ran = false;
  auto outcome = run_to_end(context, race(value_now(1), raise_flag(second_ran)));
  EXPECT_EQ(outcome.index(), 0u);
  EXPECT_EQ(std::get<0>(outcome), 1);
  EXPECT_FALSE(second_ran);
}

TEST(Race, TheLoserIsCancelledAndEndedBeforeTheRaceReturns) {
  asio::io_context context;
  TestClock clock;
  auto [tx, rx] = oneshot::channel<int>();
  auto outcome = run_to_end(context, race(clock.sleep(Duration::from_seconds(5)), value_now(2)));
  EXPECT_EQ(outcome.index(), 1u);
  EXPECT_EQ(clock.pending_sleepers(), 0u);

  // A receive that lost leaves what arrives later for the next receive.
  auto lost = run_to_end(context, race(wait_for(std::move(rx)), value_now(3)));
  EXPECT_EQ(lost.index(), 1u);
  EXPECT_TRUE(tx.is_closed());  // the losing branch, and its receiver, are gone
}

TEST(Race, TheWinnersExceptionComesThrough) {
  asio::io_context context;
  TestClock clock;
  EXPECT_THROW(run_to_end(context, race(throw_now(), clock.sleep(Duration::from_seconds(1)))), std::runtime_error);
  EXPECT_EQ(clock.pending_sleepers(), 0u);
}

TEST(Race, AbortingTheTaskThatRacesCancelsBothBranches) {
  asio::io_context context;
  TestClock clock;
  auto task = spawn(context.get_executor(), [](TestClock c) -> asio::awaitable<void> {
    (void)co_await race(c.sleep(Duration::from_seconds(10)), c.sleep(Duration::from_seconds(20)));
  }(clock));
  settle(context);
  EXPECT_EQ(clock.pending_sleepers(), 2u);
  task.abort();
  EXPECT_EQ(run_to_end(context, std::move(task).join()), std::unexpected(JoinError::Cancelled));
  EXPECT_EQ(clock.pending_sleepers(), 0u);
}

// The abort is queued first, then an item wakes the racing receive: the
// woken branch resumes already cancelled, so the race takes nothing and the
// item stays queued.
TEST(Race, AnAbortQueuedBeforeAWakeUpLeavesTheItemQueued) {
  asio::io_context context;
  TestClock clock;
  auto [tx, rx] = mpsc::unbounded_channel<int>();
  const auto queue = std::make_shared<mpsc::Receiver<int>>(std::move(rx));
  std::optional<int> taken;
  auto task = spawn(context.get_executor(),
                    [](TestClock c, std::shared_ptr<mpsc::Receiver<int>> items, auto& out) -> asio::awaitable<void> {
                      auto woken = co_await race(items->receive(), c.sleep(Duration::from_seconds(10)));
                      if (woken.index() == 0) out = std::get<0>(woken);
                    }(clock, queue, taken));
  settle(context);
  task.abort();
  ASSERT_TRUE(tx.send(7));
  EXPECT_EQ(run_to_end(context, std::move(task).join()), std::unexpected(JoinError::Cancelled));
  EXPECT_EQ(taken, std::nullopt);
  EXPECT_EQ(queue->try_receive(), 7);
  EXPECT_EQ(clock.pending_sleepers(), 0u);
}

TEST(Timeout, GivesTheValueInTimeOrElapsedAndCancelsTheOperation) {
  asio::io_context context;
  TestClock clock;
  EXPECT_EQ(run_to_end(context, timeout(clock, Duration::from_seconds(1), value_now(4))), 4);

  auto [tx, rx] = oneshot::channel<int>();
  std::optional<std::expected<int, Elapsed>> outcome;
  start(context, [](TestClock c, oneshot::Receiver<int> r, auto& out) -> asio::awaitable<void> {
    out = co_await timeout(c, Duration::from_millis(500), wait_for(std::move(r)));
  }(clock, std::move(rx), outcome));
  settle(context);
  clock.advance(Duration::from_millis(499));
  settle(context);
  EXPECT_FALSE(outcome);
  clock.advance(Duration::from_millis(1));
  settle(context);
  EXPECT_EQ(outcome, std::unexpected(Elapsed{}));
  EXPECT_TRUE(tx.is_closed());
}

TEST(JoinHandle, GivesTheValueOrWhyThereIsNone) {
  asio::io_context context;
  EXPECT_EQ(run_to_end(context, spawn(context.get_executor(), value_now(5)).join()), 5);
  EXPECT_EQ(run_to_end(context, spawn(context.get_executor(), throw_now()).join()), std::unexpected(JoinError::Threw));

  auto [tx, rx] = oneshot::channel<int>();
  auto waiting = spawn(context.get_executor(), wait_for(std::move(rx)));
  settle(context);
  EXPECT_FALSE(waiting.is_finished());
  waiting.abort();
  EXPECT_EQ(run_to_end(context, std::move(waiting).join()), std::unexpected(JoinError::Cancelled));
  EXPECT_TRUE(tx.is_closed());

  auto finished = spawn(context.get_executor(), value_now(6));
  settle(context);
  EXPECT_TRUE(finished.is_finished());
  finished.abort();  // no effect on a finished task
  EXPECT_EQ(run_to_end(context, std::move(finished).join()), 6);
}

TEST(JoinHandle, DroppingTheHandleLetsTheTaskRunOn) {
  asio::io_context context;
  auto [tx, rx] = oneshot::channel<int>();
  bool ran = false;
  { auto detached = spawn(context.get_executor(), raise_flag(ran)); }
  (void)spawn(context.get_executor(), wait_for(std::move(rx)));
  settle(context);
  EXPECT_TRUE(ran);
  EXPECT_FALSE(tx.is_closed());
  ASSERT_TRUE(tx.send(1));
  context.run();
}

TEST(AbortOnDrop, ATaskThatThrewJoinsAsCancelled) {
  asio::io_context context;
  AbortOnDrop<int, TaskError> guard(
      spawn(context.get_executor(), []() -> asio::awaitable<std::expected<int, TaskError>> {
        throw std::runtime_error("panic");
        co_return 1;
      }()));
  EXPECT_EQ(run_to_end(context, std::move(guard).join()), std::unexpected(TaskError::cancelled()));

  AbortOnDrop<void, TaskError> own_error(spawn(
      context.get_executor(),
      []() -> asio::awaitable<std::expected<void, TaskError>> { co_return std::unexpected(TaskError{"own"}); }()));
  EXPECT_EQ(run_to_end(context, std::move(own_error).join()), std::unexpected(TaskError{"own"}));
}

TEST(AbortOnDrop, DroppingTheGuardOrItsJoinAbortsTheTask) {
  asio::io_context context;
  auto waiting = [](oneshot::Receiver<int> rx) -> asio::awaitable<std::expected<int, TaskError>> {
    co_return co_await wait_for(std::move(rx));
  };
  {
    auto [tx, rx] = oneshot::channel<int>();
    { AbortOnDrop<int, TaskError> guard(spawn(context.get_executor(), waiting(std::move(rx)))); }
    settle(context);
    EXPECT_TRUE(tx.is_closed());  // the task went, and its receiver with it
  }
  {
    auto [tx, rx] = oneshot::channel<int>();
    AbortOnDrop<int, TaskError> guard(spawn(context.get_executor(), waiting(std::move(rx))));
    { auto join = std::move(guard).join(); }  // a join dropped before it ran
    settle(context);
    EXPECT_TRUE(tx.is_closed());
  }
  {
    auto [tx, rx] = oneshot::channel<int>();
    AbortOnDrop<int, TaskError> guard(spawn(context.get_executor(), waiting(std::move(rx))));
    auto outcome = run_to_end(context, race(std::move(guard).join(), value_now(0)));
    EXPECT_EQ(outcome.index(), 1u);  // the join lost its race and was dropped
    settle(context);
    EXPECT_TRUE(tx.is_closed());
  }
}

}  // namespace
}  // namespace velunor::async
