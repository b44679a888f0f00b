#pragma once

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <exception>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

namespace velunor::async::testing {

namespace asio = boost::asio;

// Runs `task` on `context` (single-threaded, on this thread) until nothing is
// left to run, and returns its result.
template <typename T>
T run_to_end(asio::io_context& context, asio::awaitable<T> task) {
  std::exception_ptr error;
  if constexpr (std::is_void_v<T>) {
    bool done = false;
    asio::co_spawn(context, std::move(task), [&](std::exception_ptr e) {
      error = e;
      done = true;
    });
    context.restart();
    context.run();
    if (error) std::rethrow_exception(error);
    if (!done) throw std::logic_error("the task did not finish");
  } else {
    std::optional<T> result;
    asio::co_spawn(context, std::move(task), [&](std::exception_ptr e, T value) {
      error = e;
      if (!e) result.emplace(std::move(value));
    });
    context.restart();
    context.run();
    if (error) std::rethrow_exception(error);
    if (!result) throw std::logic_error("the task did not finish");
    return std::move(*result);
  }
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
  return asio::co_spawn(executor, std::move(task), asio::use_future).get();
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
