#pragma once

#include <expected>
#include <iosfwd>
#include <type_traits>
#include <utility>
#include <variant>

#include "velunor/async/client_clock.hpp"
#include "velunor/async/race.hpp"

namespace velunor::async {

// The limit passed before the operation finished.
struct Elapsed {
  friend bool operator==(Elapsed, Elapsed) noexcept = default;
};

std::ostream& operator<<(std::ostream& out, Elapsed);

namespace detail {

template <typename T>
boost::asio::awaitable<std::expected<T, Elapsed>> settle_timeout(
    boost::asio::awaitable<std::variant<RaceValue<T>, std::monostate>> raced) {
  auto outcome = co_await std::move(raced);
  if (outcome.index() == 1) co_return std::unexpected(Elapsed{});
  if constexpr (std::is_void_v<T>) {
    co_return std::expected<T, Elapsed>();
  } else {
    co_return std::move(std::get<0>(outcome));
  }
}

}  // namespace detail

// Runs `operation` for at most `limit` by `clock`: a biased race of the
// operation (polled first) against the clock's sleep. When the limit wins the
// operation is cancelled and has ended before this returns.
template <typename T>
boost::asio::awaitable<std::expected<T, Elapsed>> timeout(const ClientClock& clock, Duration limit,
                                                          boost::asio::awaitable<T> operation) {
  return detail::settle_timeout<T>(race(std::move(operation), clock.sleep(limit)));
}

}  // namespace velunor::async
