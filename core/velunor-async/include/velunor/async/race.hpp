#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace velunor::async {

// The value a branch of a race contributes: its own, or std::monostate for void.
template <typename T>
using RaceValue = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

namespace detail {

struct RaceControl;

std::shared_ptr<RaceControl> new_race();
// Called on the race's strand by a branch that has just finished with a value:
// true when it is the first, and then the other branch is cancelled at once.
bool race_claim(RaceControl& control, std::size_t index);
// Runs both branches on one strand (the caller's own when it runs on one);
// completes once both have ended, rethrowing the winner's exception, or
// operation_aborted when cancellation ended both before either finished.
boost::asio::awaitable<void> run_race(std::shared_ptr<RaceControl> control, boost::asio::awaitable<void> first,
                                      boost::asio::awaitable<void> second);

template <std::size_t I, typename T, typename Result>
boost::asio::awaitable<void> race_branch(std::shared_ptr<RaceControl> control,
                                         std::shared_ptr<std::optional<Result>> result,
                                         boost::asio::awaitable<T> branch) {
  if constexpr (std::is_void_v<T>) {
    co_await std::move(branch);
    if (race_claim(*control, I)) result->emplace(std::in_place_index<I>);
  } else {
    auto value = co_await std::move(branch);
    // Claimed in the same step as the value arrived, so the other branch is
    // cancelled before it can resume and consume anything.
    if (race_claim(*control, I)) result->emplace(std::in_place_index<I>, std::move(value));
  }
}

}  // namespace detail

// A biased race of two operations. The first starts first, and when it is
// ready at once the second never starts; afterwards the first to finish wins.
// The loser is cancelled and has ended before the race returns, so a kit wait
// that lost (a receive, a lock, a sleep) has taken nothing and left no trace.
// Cancelling the race cancels both. An exception of the winner is rethrown.
template <typename A, typename B>
boost::asio::awaitable<std::variant<RaceValue<A>, RaceValue<B>>> race(boost::asio::awaitable<A> first,
                                                                      boost::asio::awaitable<B> second) {
  using Result = std::variant<RaceValue<A>, RaceValue<B>>;
  auto result = std::make_shared<std::optional<Result>>();
  auto control = detail::new_race();
  co_await detail::run_race(control, detail::race_branch<0, A, Result>(control, result, std::move(first)),
                            detail::race_branch<1, B, Result>(control, result, std::move(second)));
  co_return std::move(**result);
}

}  // namespace velunor::async
