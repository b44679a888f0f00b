#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace velunor::session::testing {

// Starts the work on the context and runs whatever is ready on this thread;
// what it throws is thrown from here. Work of every result type comes here
// as work without a result, so that the spawn is compiled once.
inline void poll_started(boost::asio::io_context& context, boost::asio::awaitable<void> work) {
  boost::asio::co_spawn(context, std::move(work), [](std::exception_ptr failure) {
    if (failure) std::rethrow_exception(failure);
  });
  context.restart();
  context.poll();
}

// Starts the work on the context and runs whatever is ready on this thread;
// the slot holds the work's result once it ended. The slot is shared, so the
// work may stay pending after the caller moved on.
template <typename T>
std::shared_ptr<std::optional<T>> start(boost::asio::io_context& context, boost::asio::awaitable<T> work) {
  auto result = std::make_shared<std::optional<T>>();
  auto task = [](std::shared_ptr<std::optional<T>> slot,
                 boost::asio::awaitable<T> pending) -> boost::asio::awaitable<void> {
    slot->emplace(co_await std::move(pending));
  };
  poll_started(context, task(result, std::move(work)));
  return result;
}

// The result of work that ends without waiting on anything else; throws
// (failing the test) when it is still waiting.
template <typename T>
T run(boost::asio::io_context& context, boost::asio::awaitable<T> work) {
  return std::move(start(context, std::move(work))->value());
}

// Whether work without a result ran to its end.
inline bool finish(boost::asio::io_context& context, boost::asio::awaitable<void> work) {
  auto done = std::make_shared<bool>(false);
  auto task = [](std::shared_ptr<bool> flag, boost::asio::awaitable<void> pending) -> boost::asio::awaitable<void> {
    co_await std::move(pending);
    *flag = true;
  };
  poll_started(context, task(done, std::move(work)));
  return *done;
}

}  // namespace velunor::session::testing
