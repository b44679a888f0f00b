#pragma once

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <exception>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

#include "velunor/async/spawned.hpp"

namespace velunor::async::testing {

namespace asio = boost::asio;

// Runs `task` on `context` (single-threaded, on this thread) until nothing is
// left to run, and returns its result. Every result type goes through the one
// spawn of a task without a result, which is compiled once.
inline void run_to_end(asio::io_context& context, asio::awaitable<void> task) {
  std::exception_ptr error;
  bool done = false;
  asio::co_spawn(context, std::move(task), [&](std::exception_ptr e) {
    error = e;
    done = true;
  });
  context.restart();
  context.run();
  if (error) std::rethrow_exception(error);
  if (!done) throw std::logic_error("the task did not finish");
}
template <typename T>
  requires(!std::is_void_v<T>)
T run_to_end(asio::io_context& context, asio::awaitable<T> task) {
  std::optional<T> result;
  run_to_end(context, kept_in(result, std::move(task)));
  return std::move(*result);
}

// Starts `task` on `context` without waiting; `done` becomes true when it ends.
inline void start(asio::io_context& context, asio::awaitable<void> task, bool* done = nullptr) {
  asio::co_spawn(context, std::move(task), [done](std::exception_ptr e) {
    if (e) std::rethrow_exception(e);
    if (done) *done = true;
  });
}

// Runs whatever is ready on `context` now, without waiting for anything.
inline void settle(asio::io_context& context) {
  context.restart();
  context.poll();
}

// Runs `task` on a multi-thread executor and blocks this thread until it ends.
template <typename T>
T block_on(const asio::any_io_executor& executor, asio::awaitable<T> task) {
  return awaited_on(executor, std::move(task));
}

inline asio::awaitable<void> yield_once() {
  co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
}

// What a value's stream output prints: the debug form the tests compare.
template <typename T>
std::string debug(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

}  // namespace velunor::async::testing
