#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.hpp"
#include "velunor/async/mpsc.hpp"
#include "velunor/async/oneshot.hpp"
#include "velunor/async/race.hpp"

namespace velunor::async {
namespace {

using namespace testing;  // with its asio alias

// Races `wait` against a one-shot that the test fires. Firing the one-shot and
// waking `wait` in the same step lets the other branch win while `wait` has
// already been woken: the case where an abandoned wait must take nothing.
template <typename T>
asio::awaitable<void> race_against(asio::awaitable<T> wait, oneshot::Receiver<int> stop,
                                   std::optional<std::size_t>& winner) {
  auto outcome = co_await race(std::move(wait), stop.receive());
  winner = outcome.index();
}

TEST(Oneshot, EachSideSeesTheOtherGone) {
  asio::io_context context;
  {
    auto [tx, rx] = oneshot::channel<std::string>();
    EXPECT_EQ(rx.try_receive(), std::unexpected(TryReceiveError::Empty));
    ASSERT_TRUE(tx.send("value"));
    EXPECT_FALSE(tx.send("second"));  // one value only
    EXPECT_EQ(run_to_end(context, rx.receive()), "value");
    EXPECT_EQ(run_to_end(context, rx.receive()), std::unexpected(ChannelClosed{}));
  }
  {
    auto [tx, rx] = oneshot::channel<std::string>();
    std::optional<std::expected<std::string, ChannelClosed>> got;
    start(context, [](oneshot::Receiver<std::string> r, auto& out) -> asio::awaitable<void> {
      out = co_await r.receive();
    }(std::move(rx), got));
    settle(context);
    EXPECT_FALSE(got);
    { auto gone = std::move(tx); }  // the sender goes without sending
    settle(context);
    EXPECT_EQ(got, std::unexpected(ChannelClosed{}));
  }
  {
    auto [tx, rx] = oneshot::channel<int>();
    bool closed = false;
    start(context, tx.closed(), &closed);
    settle(context);
    EXPECT_FALSE(closed);
    EXPECT_FALSE(tx.is_closed());
    { auto gone = std::move(rx); }
    settle(context);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(tx.is_closed());
    EXPECT_EQ(tx.send(5), std::unexpected(5));  // the value comes back
  }
}

TEST(Oneshot, AnAbandonedReceiveLeavesTheValueInPlace) {
  asio::io_context context;
  auto [tx, rx] = oneshot::channel<int>();
  auto [stop_tx, stop_rx] = oneshot::channel<int>();
  std::optional<std::size_t> winner;
  start(context, race_against(rx.receive(), std::move(stop_rx), winner));
  settle(context);
  ASSERT_TRUE(stop_tx.send(0));
  ASSERT_TRUE(tx.send(42));  // wakes the receive too late: the race is decided
  settle(context);
  EXPECT_EQ(winner, 1u);
  EXPECT_EQ(rx.try_receive(), 42);
}

TEST(Mpsc, UnboundedKeepsOrderAndClosesWithTheLastStrongSender) {
  asio::io_context context;
  auto [tx, rx] = mpsc::unbounded_channel<int>();
  auto weak = tx.downgrade();
  {
    auto second = weak.upgrade();
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->send(1));
  }
  ASSERT_TRUE(tx.send(2));
  auto copy = tx;
  ASSERT_TRUE(copy.send(3));
  { auto gone = std::move(tx); }
  EXPECT_EQ(rx.try_receive(), 1);
  { auto gone = std::move(copy); }  // the last strong sender: the queue closes
  EXPECT_FALSE(weak.upgrade());
  // What was queued is still delivered, then the end.
  EXPECT_EQ(run_to_end(context, rx.receive()), 2);
  EXPECT_EQ(run_to_end(context, rx.receive()), 3);
  EXPECT_EQ(run_to_end(context, rx.receive()), std::nullopt);
  EXPECT_EQ(rx.try_receive(), std::unexpected(TryReceiveError::Closed));
}

TEST(Mpsc, AWaitingReceiveSeesTheEndWhenOnlyWeakSendersRemain) {
  asio::io_context context;
  auto [tx, rx] = mpsc::unbounded_channel<int>();
  auto weak = tx.downgrade();
  std::optional<std::optional<int>> got;
  start(context,
        [](mpsc::Receiver<int>& r, auto& out) -> asio::awaitable<void> { out = co_await r.receive(); }(rx, got));
  settle(context);
  EXPECT_FALSE(got);
  { auto gone = std::move(tx); }
  settle(context);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, std::nullopt);
}

TEST(Mpsc, DroppingTheReceiverHandsValuesBackToSenders) {
  asio::io_context context;
  auto [tx, rx] = mpsc::channel<std::string>(1);
  ASSERT_TRUE(tx.try_send("queued"));
  std::optional<std::expected<void, SendError<std::string>>> blocked;
  start(context, [](mpsc::Sender<std::string> s, auto& out) -> asio::awaitable<void> {
    out = co_await s.send("waiting");
  }(tx, blocked));
  settle(context);
  EXPECT_FALSE(blocked);
  { auto gone = std::move(rx); }
  settle(context);
  ASSERT_TRUE(blocked);
  ASSERT_FALSE(*blocked);
  EXPECT_EQ(blocked->error().value, "waiting");
  EXPECT_TRUE(tx.is_closed());
  auto refused = tx.try_send("late");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, TrySendError<std::string>::Kind::Closed);
  EXPECT_EQ(refused.error().value, "late");
}

class BoundedChannel : public ::testing::Test {
 protected:
  // Starts a sender task that records its value once the send completed.
  void start_sender(int value) {
    start(context_, [](mpsc::Sender<int> s, int v, std::vector<int>& sent) -> asio::awaitable<void> {
      if (co_await s.send(v)) sent.push_back(v);
    }(tx_, value, sent_));
    settle(context_);
  }

  asio::io_context context_;
  std::pair<mpsc::Sender<int>, mpsc::Receiver<int>> channel_ = mpsc::channel<int>(2);
  mpsc::Sender<int>& tx_ = channel_.first;
  mpsc::Receiver<int>& rx_ = channel_.second;
  std::vector<int> sent_;
};

TEST_F(BoundedChannel, WaitingSendersAreServedOldestFirst) {
  ASSERT_TRUE(tx_.try_send(1));
  start_sender(2);
  start_sender(3);  // the queue is full: waits
  start_sender(4);
  auto full = tx_.try_send(5);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().kind, TrySendError<int>::Kind::Full);
  EXPECT_EQ(sent_, (std::vector<int>{2}));

  EXPECT_EQ(rx_.try_receive(), 1);
  settle(context_);
  EXPECT_EQ(sent_, (std::vector<int>{2, 3}));
  EXPECT_EQ(run_to_end(context_, rx_.receive()), 2);
  EXPECT_EQ(run_to_end(context_, rx_.receive()), 3);
  EXPECT_EQ(run_to_end(context_, rx_.receive()), 4);
  EXPECT_EQ(sent_, (std::vector<int>{2, 3, 4}));
}

TEST_F(BoundedChannel, AnAbandonedSendPassesItsSlotOnAndSendsNothing) {
  ASSERT_TRUE(tx_.try_send(1));
  ASSERT_TRUE(tx_.try_send(2));
  auto [stop_tx, stop_rx] = oneshot::channel<int>();
  std::optional<std::size_t> winner;
  start(context_, race_against(tx_.send(10), std::move(stop_rx), winner));
  settle(context_);
  start_sender(20);
  ASSERT_TRUE(stop_tx.send(0));
  EXPECT_EQ(rx_.try_receive(), 1);  // frees a slot for the abandoned sender
  settle(context_);
  EXPECT_EQ(winner, 1u);
  EXPECT_EQ(sent_, (std::vector<int>{20}));
  EXPECT_EQ(rx_.try_receive(), 2);
  EXPECT_EQ(rx_.try_receive(), 20);
  EXPECT_EQ(rx_.try_receive(), std::unexpected(TryReceiveError::Empty));
}

TEST_F(BoundedChannel, AnAbandonedReceiveNeverTakesAnItem) {
  auto [stop_tx, stop_rx] = oneshot::channel<int>();
  std::optional<std::size_t> winner;
  start(context_, race_against(rx_.receive(), std::move(stop_rx), winner));
  settle(context_);
  ASSERT_TRUE(stop_tx.send(0));
  ASSERT_TRUE(tx_.try_send(7));  // wakes the receive after the race was decided
  settle(context_);
  EXPECT_EQ(winner, 1u);
  EXPECT_EQ(rx_.try_receive(), 7);
}

}  // namespace
}  // namespace velunor::async
