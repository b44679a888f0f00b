#pragma once

#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <future>
#include <memory>
#include <optional>
#include <type_traits>

#include "lasting_runtime.hpp"
#include "velunor/async/spawned.hpp"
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
        done_(async::spawned(strand_, kept(std::move(operation)), cancel_.slot())) {
    // The spawn queued the operation's first run on the strand; this runs
    // after it.
    boost::asio::post(strand_, [] { async::test_changes().notify(); });
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
  ~Running() {
    if (!done_.valid()) return;
    cancel();
    done_.wait();
  }

  T get() {
    done_.get();
    if constexpr (!std::is_void_v<T>) return std::move(*result_);
  }

  // Cancels the operation as if its awaiting task were dropped; it comes
  // after the operation started.
  void cancel() {
    boost::asio::post(strand_, [this] { cancel_.emit(boost::asio::cancellation_type::terminal); });
  }

 private:
  boost::asio::awaitable<void> kept(boost::asio::awaitable<T> operation) {
    if constexpr (std::is_void_v<T>) {
      return operation;
    } else {
      return async::kept_in(result_, std::move(operation));
    }
  }

  boost::asio::any_io_executor strand_;
  boost::asio::cancellation_signal cancel_;
  // Set by the operation, before it ends (void stores nothing).
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result_;
  std::future<void> done_;
};

template <typename T>
T run(boost::asio::awaitable<T> operation) {
  return Running<T>(std::move(operation)).get();
}

}  // namespace velunor::client::testing
