#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <future>
#include <optional>
#include <type_traits>
#include <utility>

namespace velunor::async {

// Starts `operation` on `executor`; the future is ready once the operation
// has ended, and holds what it threw. Every operation a test runs goes
// through this one spawn whatever its result (kept_in below stores that):
// Asio's spawn is a large coroutine with its handlers, and spawned for each
// result type of a test file it would be compiled once per type.
inline std::future<void> spawned(const boost::asio::any_io_executor& executor, boost::asio::awaitable<void> operation,
                                 boost::asio::cancellation_slot slot = {}) {
  return boost::asio::co_spawn(executor, std::move(operation),
                               boost::asio::bind_cancellation_slot(slot, boost::asio::use_future));
}

// Runs `operation` and keeps its result in `result`, which must outlive it.
template <typename T>
boost::asio::awaitable<void> kept_in(std::optional<T>& result, boost::asio::awaitable<T> operation) {
  result.emplace(co_await std::move(operation));
}

// Runs `operation` on `executor` and blocks this thread until it ends; its
// result, or what it threw, thrown here.
template <typename T>
T awaited_on(const boost::asio::any_io_executor& executor, boost::asio::awaitable<T> operation) {
  if constexpr (std::is_void_v<T>) {
    spawned(executor, std::move(operation)).get();
  } else {
    std::optional<T> result;
    spawned(executor, kept_in(result, std::move(operation))).get();
    return std::move(*result);
  }
}

}  // namespace velunor::async
