#include <gtest/gtest.h>

#include <cstdint>
#include <latch>
#include <memory>

#include "screen_fixture.hpp"
#include "velunor/async/watch.hpp"

namespace velunor::features::testing {
namespace {

// The map of a follow task: the watched value as the counter's delta. It
// goes with the task, which tells the test that the task has ended.
struct AsDelta {
  std::shared_ptr<DropSignal> lifetime;
  CounterInput operator()(const std::int64_t& value) const { return add(value); }
};

// Holds the only worker of a one-worker runtime until released, so that
// changes pile up before a task on it can look.
class HeldWorker {
 public:
  explicit HeldWorker(const std::shared_ptr<async::CoreRuntime>& runtime) {
    (void)runtime->handle().spawn(
        [](std::shared_ptr<std::latch> held, std::shared_ptr<std::latch> release) -> boost::asio::awaitable<void> {
          held->count_down();
          release->wait();
          co_return;
        }(held_, release_));
    held_->wait();
  }
  void release() { release_->count_down(); }

 private:
  std::shared_ptr<std::latch> held_ = make_latch();
  std::shared_ptr<std::latch> release_ = make_latch();
};

TEST_F(ScreenTest, FollowForwardsTheCurrentValueAtOnceAndABurstAsOne) {
  auto follower = async::CoreRuntime::with_workers(1, "velunor-core").value();
  auto host = spawn(CounterScreen());
  auto observer = observe_with(host);
  async::watch::Sender<std::int64_t> source(10);
  auto follow_gone = make_latch();
  host.inbox().follow(follower->handle(), source.subscribe(), AsDelta{drop_signal(follow_gone)});
  ASSERT_TRUE(observer->wait_for(2));
  EXPECT_EQ(host.state(), (CounterState{10, 1}));
  {
    HeldWorker held(follower);
    source.send(1);
    source.send(2);
    source.send(3);
    held.release();
  }
  ASSERT_TRUE(observer->wait_for(3));
  EXPECT_EQ(host.state(), (CounterState{13, 2}));  // only the latest value
  // The source's end ends the task without a further input.
  { auto gone = std::move(source); }
  follow_gone->wait();
  host.send(add(100));
  ASSERT_TRUE(observer->wait_for(4));
  EXPECT_EQ(host.state(), (CounterState{113, 3}));
  follower->shutdown_and_join();
}

TEST_F(ScreenTest, FollowEndsWithTheScreen) {
  auto screens = two_worker_runtime();
  auto host = screen::ScreenHost<CounterScreen>::spawn(screens->handle(), CounterScreen(), context_.subscribe());
  auto observer = observe_with(host);
  async::watch::Sender<std::int64_t> source(1);
  auto follow_gone = make_latch();
  host.inbox().follow(runtime_->handle(), source.subscribe(), AsDelta{drop_signal(follow_gone)});
  ASSERT_TRUE(observer->wait_for(2));
  screens->shutdown_and_join();  // the screen's task ends with its runtime
  follow_gone->wait();
}

}  // namespace
}  // namespace velunor::features::testing
