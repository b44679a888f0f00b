#pragma once

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include <future>
#include <memory>

#include "lasting_runtime.hpp"
#include "velunor/async/changes.hpp"
#include "velunor/async/core_runtime.hpp"

namespace velunor::client::testing {

// One runtime for every test, alive until the tests have ended: a finished
// task lets go of its runtime on a worker thread, after its result was
// delivered, and a woken waiter may still hold its task's executor for a
// moment there.
inline const async::RuntimeHandle& shared_runtime() {
  static const auto& runtime = lasting_runtime(2, "client-test");
  return runtime->handle();
}

// One operation running as a task of the shared runtime, so that the test
// can drive the server, the clock and the channel while it waits. Once the
// operation has run up to its first wait, a change is told: what it set
// going on its way there (joining something in flight, say) has happened
// for a test that waits on it.
template <typename T>
class Running {
 public:
  explicit Running(boost::asio::awaitable<T> operation)
      : strand_(boost::asio::make_strand(shared_runtime().executor())),
        result_(boost::asio::co_spawn(strand_, std::move(operation),
                                      boost::asio::bind_cancellation_slot(cancel_.slot(), boost::asio::use_future))) {
    // The spawn queued the operation's first run on the strand; this runs
    // after it.
    boost::asio::post(strand_, [] { async::test_changes().notify(); });
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
  ~Running() {
    if (!result_.valid()) return;
    cancel();
    result_.wait();
  }

  T get() { return result_.get(); }

  // Cancels the operation as if its awaiting task were dropped; it comes
  // after the operation started.
  void cancel() {
    boost::asio::post(strand_, [this] { cancel_.emit(boost::asio::cancellation_type::terminal); });
  }

 private:
  boost::asio::any_io_executor strand_;
  boost::asio::cancellation_signal cancel_;
  std::future<T> result_;
};

template <typename T>
T run(boost::asio::awaitable<T> operation) {
  return Running<T>(std::move(operation)).get();
}

}  // namespace velunor::client::testing
