#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.hpp"
#include "velunor/async/mutex.hpp"
#include "velunor/async/oneshot.hpp"
#include "velunor/async/race.hpp"
#include "velunor/async/semaphore.hpp"

namespace velunor::async {
namespace {

using namespace testing;  // with its asio alias

class SemaphoreTest : public ::testing::Test {
 protected:
  // A task that takes `count` permits, records its name and keeps the permits.
  void acquirer(std::string name, std::size_t count) {
    start(context_, [](Semaphore s, std::string who, std::size_t n, SemaphoreTest& t) -> asio::awaitable<void> {
      t.held_.push_back(co_await s.acquire(n));
      t.granted_.push_back(who);
    }(semaphore_, std::move(name), count, *this));
    settle(context_);
  }

  asio::io_context context_;
  Semaphore semaphore_{0};
  std::vector<std::string> granted_;
  std::vector<SemaphorePermit> held_;
};

TEST_F(SemaphoreTest, ServesWaitersStrictlyInArrivalOrder) {
  acquirer("wants two", 2);
  acquirer("wants one", 1);
  semaphore_.add_permits(1);
  settle(context_);
  // One permit is enough for the second waiter, but it may not overtake.
  EXPECT_TRUE(granted_.empty());
  EXPECT_FALSE(semaphore_.try_acquire(1));
  semaphore_.add_permits(1);
  settle(context_);
  EXPECT_EQ(granted_, (std::vector<std::string>{"wants two"}));
  semaphore_.add_permits(1);
  settle(context_);
  EXPECT_EQ(granted_, (std::vector<std::string>{"wants two", "wants one"}));
  EXPECT_EQ(semaphore_.available_permits(), 0u);
  held_.clear();  // permits go back when dropped
  EXPECT_EQ(semaphore_.available_permits(), 3u);
  auto permit = semaphore_.try_acquire(2);
  ASSERT_TRUE(permit);
  EXPECT_EQ(permit->count(), 2u);
  EXPECT_EQ(semaphore_.available_permits(), 1u);
}

TEST_F(SemaphoreTest, AnAbandonedHeadWaiterLetsTheNextOneThrough) {
  semaphore_.add_permits(1);
  auto [stop_tx, stop_rx] = oneshot::channel<int>();
  start(context_, [](Semaphore s, oneshot::Receiver<int> stop) -> asio::awaitable<void> {
    (void)co_await race(s.acquire(3), stop.receive());
  }(semaphore_, std::move(stop_rx)));
  settle(context_);
  acquirer("wants one", 1);
  EXPECT_TRUE(granted_.empty());
  ASSERT_TRUE(stop_tx.send(0));
  settle(context_);
  EXPECT_EQ(granted_, (std::vector<std::string>{"wants one"}));
}

TEST_F(SemaphoreTest, PermitsGrantedToAnAbandonedWaiterGoBack) {
  auto [stop_tx, stop_rx] = oneshot::channel<int>();
  std::optional<std::size_t> winner;
  start(context_,
        [](Semaphore s, oneshot::Receiver<int> stop, std::optional<std::size_t>& won) -> asio::awaitable<void> {
          won = (co_await race(s.acquire(2), stop.receive())).index();
        }(semaphore_, std::move(stop_rx), winner));
  settle(context_);
  acquirer("next", 1);
  ASSERT_TRUE(stop_tx.send(0));
  semaphore_.add_permits(2);  // granted to the racing waiter, which has already lost
  settle(context_);
  EXPECT_EQ(winner, 1u);
  EXPECT_EQ(granted_, (std::vector<std::string>{"next"}));
  EXPECT_EQ(semaphore_.available_permits(), 1u);
}

TEST(Mutex, HandsTheLockOverInArrivalOrder) {
  asio::io_context context;
  Mutex<std::vector<std::string>> mutex;
  auto holder = mutex.try_lock();
  ASSERT_TRUE(holder);
  EXPECT_FALSE(mutex.try_lock());
  for (const char* name : {"a", "b", "c"}) {
    start(context, [](Mutex<std::vector<std::string>>& m, std::string who) -> asio::awaitable<void> {
      auto guard = co_await m.lock();
      // The guard may be held across a suspension.
      co_await testing::yield_once();
      guard->push_back(who);
    }(mutex, name));
  }
  settle(context);
  (*holder)->push_back("holder");
  holder.reset();
  context.run();
  auto guard = mutex.try_lock();
  ASSERT_TRUE(guard);
  EXPECT_EQ(**guard, (std::vector<std::string>{"holder", "a", "b", "c"}));
}

}  // namespace
}  // namespace velunor::async
