#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.hpp"
#include "velunor/async/notify.hpp"
#include "velunor/async/oneshot.hpp"
#include "velunor/async/race.hpp"
#include "velunor/async/watch.hpp"

namespace velunor::async {
namespace {

using namespace testing;  // with its asio alias

TEST(Watch, TheCurrentValueCountsAsSeenAndChangedWaitsForANewerOne) {
  asio::io_context context;
  watch::Sender<int> tx(1);
  auto rx = tx.subscribe();
  EXPECT_EQ(rx.has_changed(), false);
  EXPECT_EQ(rx.borrow(), 1);
  EXPECT_EQ(tx.receiver_count(), 1u);

  std::optional<std::expected<void, ChannelClosed>> changed;
  start(context,
        [](watch::Receiver<int>& r, auto& out) -> asio::awaitable<void> { out = co_await r.changed(); }(rx, changed));
  settle(context);
  EXPECT_FALSE(changed);

  tx.send(2);
  tx.send(2);  // an equal value is a new version as well
  settle(context);
  ASSERT_TRUE(changed);
  EXPECT_TRUE(*changed);
  // Both sends were seen by the one wake-up; the latest value is there.
  EXPECT_EQ(rx.has_changed(), false);
  EXPECT_EQ(rx.borrow(), 2);

  auto late = tx.subscribe();  // a new receiver has seen the value of its time
  EXPECT_EQ(late.has_changed(), false);
  tx.send(3);
  auto copy = late;  // a copy has seen what its original has seen
  EXPECT_EQ(copy.has_changed(), true);
  EXPECT_EQ(copy.borrow_and_update(), 3);
  EXPECT_EQ(copy.has_changed(), false);
  EXPECT_EQ(late.has_changed(), true);
  EXPECT_EQ(tx.receiver_count(), 3u);
}

TEST(Watch, ClosesWhenTheSenderGoesAfterTheLastNewVersion) {
  asio::io_context context;
  auto [tx, rx] = watch::channel<std::string>("a");
  auto waiting = tx.subscribe();
  std::optional<std::expected<void, ChannelClosed>> outcome;
  start(context, [](watch::Receiver<std::string>& r, auto& out) -> asio::awaitable<void> {
    out = co_await r.changed();
  }(waiting, outcome));
  settle(context);

  tx.send("b");
  { auto gone = std::move(tx); }
  settle(context);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->has_value());  // "b" first
  EXPECT_EQ(run_to_end(context, waiting.changed()), std::unexpected(ChannelClosed{}));
  // The other receiver still has "b" unseen: it gets it, then the end.
  EXPECT_EQ(rx.has_changed(), true);
  EXPECT_TRUE(run_to_end(context, rx.changed()).has_value());
  EXPECT_EQ(rx.borrow(), "b");
  EXPECT_EQ(rx.has_changed(), std::unexpected(ChannelClosed{}));
}

TEST(Watch, AnAbandonedChangedDoesNotMarkTheVersionSeen) {
  asio::io_context context;
  watch::Sender<int> tx(0);
  auto rx = tx.subscribe();
  auto [stop_tx, stop_rx] = oneshot::channel<int>();
  std::optional<std::size_t> winner;
  start(context,
        [](watch::Receiver<int>& r, oneshot::Receiver<int> stop,
           std::optional<std::size_t>& won) -> asio::awaitable<void> {
          won = (co_await race(r.changed(), stop.receive())).index();
        }(rx, std::move(stop_rx), winner));
  settle(context);
  ASSERT_TRUE(stop_tx.send(0));
  tx.send(1);
  settle(context);
  EXPECT_EQ(winner, 1u);
  EXPECT_EQ(rx.has_changed(), true);
}

class NotifyTest : public ::testing::Test {
 protected:
  void waiter(std::string name) {
    start(context_, [](Notify n, std::string who, std::vector<std::string>& log) -> asio::awaitable<void> {
      co_await n.notified();
      log.push_back(who);
    }(notify_, std::move(name), woken_));
    settle(context_);
  }

  asio::io_context context_;
  Notify notify_;
  std::vector<std::string> woken_;
};

TEST_F(NotifyTest, NotifyOneWakesTheOldestOrLeavesOnePermit) {
  notify_.notify_one();
  notify_.notify_one();  // permits do not add up
  waiter("first");
  waiter("second");
  EXPECT_EQ(woken_, (std::vector<std::string>{"first"}));
  waiter("third");
  notify_.notify_one();
  settle(context_);
  EXPECT_EQ(woken_, (std::vector<std::string>{"first", "second"}));
  notify_.notify_one();
  settle(context_);
  EXPECT_EQ(woken_, (std::vector<std::string>{"first", "second", "third"}));
}

TEST_F(NotifyTest, NotifyWaitersWakesEveryoneWaitingAndLeavesNothing) {
  waiter("a");
  waiter("b");
  notify_.notify_waiters();
  settle(context_);
  EXPECT_EQ(woken_, (std::vector<std::string>{"a", "b"}));
  waiter("later");
  EXPECT_EQ(woken_.size(), 2u);
  notify_.notify_one();
  settle(context_);
  EXPECT_EQ(woken_.size(), 3u);
}

TEST_F(NotifyTest, AnAbandonedWakeUpPassesTheNotificationOn) {
  auto [stop_tx, stop_rx] = oneshot::channel<int>();
  std::optional<std::size_t> winner;
  start(context_, [](Notify n, oneshot::Receiver<int> stop, std::optional<std::size_t>& won) -> asio::awaitable<void> {
    won = (co_await race(n.notified(), stop.receive())).index();
  }(notify_, std::move(stop_rx), winner));
  settle(context_);
  waiter("next");
  ASSERT_TRUE(stop_tx.send(0));
  notify_.notify_one();  // reaches the racing waiter, which has already lost
  settle(context_);
  EXPECT_EQ(winner, 1u);
  EXPECT_EQ(woken_, (std::vector<std::string>{"next"}));
}

}  // namespace
}  // namespace velunor::async
