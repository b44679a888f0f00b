#pragma once

#include <gtest/gtest.h>

#include <boost/asio/awaitable.hpp>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <variant>

#include "velunor/async/changes.hpp"
#include "velunor/async/oneshot.hpp"
#include "velunor/async/safety_limit.hpp"

namespace velunor::client::testing {

// Blocks until `done` holds, re-checking it at each change the test
// libraries tell (their servers, test clocks, watched folders, and a
// Running operation that has run up to its first wait). The safety limit
// only ends a test that has already failed.
template <class Predicate>
void wait_until(Predicate done) {
  ASSERT_TRUE(async::test_changes().wait_until_for(std::move(done), async::test_safety_limit));
}

// A state other threads change and a test waits for.
using Changes = async::Changes;

// A flag one thread raises and others wait for, blocked until it is raised
// (raising it again changes nothing).
class Flag {
 public:
  void raise() {
    {
      std::lock_guard lock(mutex_);
      raised_ = true;
    }
    changed_.notify_all();
  }
  void wait() const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return raised_; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool raised_ = false;
};

// A gate the test opens: calls wait on it while it is shut.
class Gate {
 public:
  boost::asio::awaitable<void> pass() {
    auto waiting = channel_.second.receive();
    (void)co_await std::move(waiting);
  }
  void open() { (void)channel_.first.send(std::monostate{}); }

 private:
  std::pair<async::oneshot::Sender<std::monostate>, async::oneshot::Receiver<std::monostate>> channel_ =
      async::oneshot::channel<std::monostate>();
};

}  // namespace velunor::client::testing
