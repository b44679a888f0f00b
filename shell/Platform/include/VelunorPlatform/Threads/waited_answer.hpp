#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <optional>
#include <utility>

namespace VelunorPlatform {

// A call that answers through a callback, waited for on the calling thread
// until it answers: `start` is handed the callback, which may run on any
// thread, at once or later. For a caller with no loop of its own to take
// the answer back to (a core's port that answers in place, a benchmark, a
// test); a caller with a loop awaits the answer instead.
template <typename T, typename Start>
T waitedAnswer(Start&& start) {
  std::promise<T> promise;
  auto answered = promise.get_future();
  std::forward<Start>(start)(
      std::move_only_function<void(T)>([&promise](T value) { promise.set_value(std::move(value)); }));
  return answered.get();
}

// An awaited call waited for on the calling thread, for the same callers:
// it runs to its end on a loop of its own there, so that every step it
// takes after an answer runs on this thread again, as it would have on the
// caller's loop. The loop is held open while an answer is still to come
// from another thread. The loops are the thread's, kept for its life (one
// for each call waited for inside another): the thread that hands an
// answer over is still in the loop's call, waking it, a moment after the
// answer has run here, so a loop of the call's own would be destroyed
// under it.
template <typename T>
T waitedAnswer(boost::asio::awaitable<T> call) {
  thread_local std::deque<boost::asio::io_context> loops;
  thread_local std::size_t depth = 0;
  if (loops.size() == depth) loops.emplace_back();
  auto& loop = loops[depth];
  loop.restart();
  struct Inside {
    std::size_t& depth;
    explicit Inside(std::size_t& at) : depth(++at) {}
    ~Inside() { --depth; }
  } inside(depth);
  auto open = boost::asio::make_work_guard(loop);
  std::optional<T> answered;
  std::exception_ptr failure;
  boost::asio::co_spawn(loop, std::move(call), [&](std::exception_ptr thrown, T value) {
    if (thrown)
      failure = thrown;
    else
      answered.emplace(std::move(value));
    open.reset();
  });
  loop.run();
  if (failure) std::rethrow_exception(failure);
  return std::move(*answered);
}

}  // namespace VelunorPlatform
