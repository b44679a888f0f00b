#pragma once

#include <boost/asio/awaitable.hpp>
#include <thread>
#include <utility>
#include <variant>

#include "velunor/async/oneshot.hpp"

namespace velunor::client::testing {

// Spins until `done` holds; for conditions that another thread makes true
// soon, never for a wait on time.
template <class Predicate>
void wait_until(Predicate done) {
  while (!done()) std::this_thread::yield();
}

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
