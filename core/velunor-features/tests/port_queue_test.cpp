#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "screen_fixture.hpp"
#include "velunor/features/screen/port_queue.hpp"

namespace velunor::features::testing {
namespace {

using screen::PortQueue;

// What the jobs of a test did, in order.
class JobLog {
 public:
  void add(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  std::vector<std::string> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

class PortQueueTest : public ScreenTest {
 protected:
  PortQueue queue_ = PortQueue::spawn(runtime_->handle());
  JobLog log_;
};

TEST_F(PortQueueTest, ALongFirstJobHoldsTheSecondBack) {
  auto release = make_latch();
  auto done = make_latch();
  queue_.run([this, release] {
    log_.add("first starts");
    release->wait();
    log_.add("first ends");
  });
  queue_.run([this, done] {
    log_.add("second starts");
    done->count_down();
  });
  release->count_down();
  done->wait();
  EXPECT_EQ(log_.entries(), (std::vector<std::string>{"first starts", "first ends", "second starts"}));
}

// A login-item port whose set can be refused: what is read back is what
// counts.
class LoginItems {
 public:
  explicit LoginItems(bool refuses) : refuses_(refuses) {}
  void set(bool on) {
    if (!refuses_) on_ = on;
  }
  bool status() const { return on_; }

 private:
  const bool refuses_;
  std::atomic<bool> on_{false};
};

TEST_F(PortQueueTest, ASetThenReadJobAnswersTheValueReadBack) {
  for (const bool refuses : {false, true}) {
    auto port = std::make_shared<LoginItems>(refuses);
    auto host = spawn(CounterScreen());
    auto observer = observe_with(host);
    queue_.run([port, inbox = host.inbox()] {
      port->set(true);
      inbox.send(add(port->status() ? 1 : -1));
    });
    ASSERT_TRUE(observer->wait_for(2));
    EXPECT_EQ(host.state().count, refuses ? -1 : 1) << "refuses " << refuses;
  }
}

TEST_F(PortQueueTest, JobsQueuedBeforeTheLastHandleWentAllRunInOrder) {
  auto release = make_latch();
  auto done = std::make_shared<std::latch>(4);
  {
    PortQueue last = std::move(queue_);
    last.run([release] { release->wait(); });
    for (int job = 1; job <= 4; ++job) {
      last.run([this, done, job] {
        log_.add(std::to_string(job));
        done->count_down();
      });
    }
  }
  release->count_down();
  done->wait();
  EXPECT_EQ(log_.entries(), (std::vector<std::string>{"1", "2", "3", "4"}));
}

TEST_F(PortQueueTest, AThrowingJobIsDroppedAloneAndTheNextOneRuns) {
  auto done = make_latch();
  queue_.run([] { throw std::runtime_error("the shell answered nothing"); });
  queue_.run([this, done] {
    log_.add("after");
    done->count_down();
  });
  done->wait();
  EXPECT_EQ(log_.entries(), std::vector<std::string>{"after"});
}

TEST(PortQueueEnd, AShutDownRuntimeEndsTheQueueAndDropsADrainQueuedBehind) {
  auto runtime = two_worker_runtime();
  PortQueue queue = PortQueue::spawn(runtime->handle());
  auto running = make_latch();
  auto release = make_latch();
  queue.run([running, release] {
    running->count_down();
    release->wait();
  });
  running->wait();
  // The drain's reply: completed when the drain runs, dropped with it when not.
  // The signal is declared first, so it goes after the reply.
  struct Drain {
    std::shared_ptr<DropSignal> gone;
    async::oneshot::Sender<bool> reply;
  };
  auto [reply, drained] = async::oneshot::channel<bool>();
  auto drain_gone = make_latch();
  queue.run([drain = Drain{drop_signal(drain_gone), std::move(reply)}]() mutable { (void)drain.reply.send(true); });
  runtime->shutdown();
  drain_gone->wait();  // dropped unrun while the first job still runs
  EXPECT_EQ(drained.try_receive(), std::unexpected(async::TryReceiveError::Closed));
  release->count_down();
  runtime->shutdown_and_join();
  // The queue has ended: a job is dropped at once, unrun.
  auto late_gone = make_latch();
  bool ran = false;
  queue.run([&ran, gone = drop_signal(late_gone)] { ran = true; });
  EXPECT_TRUE(late_gone->try_wait());
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace velunor::features::testing
