#pragma once

#include <memory>

#include "velunor/async/detail/wait_queue.hpp"

namespace velunor::async {

// Wakes waiting tasks without carrying a value. notify_one wakes the oldest
// waiter or, with none waiting, leaves one permit that the next notified()
// takes at once; notify_waiters wakes everyone waiting now and leaves nothing.
// Copies share one notifier.
class Notify {
 public:
  Notify();

  void notify_one();
  void notify_waiters();
  // A waiter woken by notify_one but abandoned before it resumed passes the
  // notification on, so none is lost.
  boost::asio::awaitable<void> notified() const;

 private:
  struct State;
  static boost::asio::awaitable<void> wait(std::shared_ptr<State> s);
  std::shared_ptr<State> state_;
};

}  // namespace velunor::async
