#pragma once

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "velunor/async/race.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/ffi/cancel/cancel_token.hpp"

namespace velunor::ffi::cancel {

namespace detail {

inline boost::asio::awaitable<void> until_cancelled(std::shared_ptr<CancelToken> token) {
  auto waiting = token->cancelled();
  co_await std::move(waiting);
}

}  // namespace detail

// Runs `operation` unless the token gives up on it first. Without a token
// it runs to its end. A token cancelled already drops the operation before
// it ever ran (nothing of it happens); otherwise the token and the
// operation race, the token first, and a cancel abandons the operation
// wherever it is. Cancelled is the only error of its own; the operation's
// result passes unchanged.
template <typename T>
boost::asio::awaitable<std::expected<T, client::error::ClientError>> cancellable(
    std::optional<std::shared_ptr<CancelToken>> token,
    boost::asio::awaitable<std::expected<T, client::error::ClientError>> operation) {
  using Result = std::expected<T, client::error::ClientError>;
  if (!token || !*token) {
    auto running = std::move(operation);
    co_return co_await std::move(running);
  }
  if ((*token)->is_cancelled()) co_return Result(std::unexpected(client::error::ClientError::cancelled()));
  auto racing = async::race(detail::until_cancelled(std::move(*token)), std::move(operation));
  auto outcome = co_await std::move(racing);
  if (outcome.index() == 0) co_return Result(std::unexpected(client::error::ClientError::cancelled()));
  co_return std::move(std::get<1>(outcome));
}

}  // namespace velunor::ffi::cancel
