#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "velunor/async/watch.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/session/target/context_preferences.hpp"

namespace velunor::session::ports {

// The user's account as the session needs it: the held preferences, their
// refresh, a bootstrap to check the account after a refused live session,
// and the errors the session met.
class SessionAccount {
 public:
  virtual ~SessionAccount() = default;
  virtual std::string debug() const = 0;

  // None when no preferences are held.
  virtual boost::asio::awaitable<std::optional<target::HeldPreferences>> evidence() = 0;
  virtual boost::asio::awaitable<std::expected<void, client::error::ClientError>> refresh_preferences() = 0;
  virtual boost::asio::awaitable<std::expected<void, client::error::ClientError>> bootstrap() = 0;
  virtual boost::asio::awaitable<void> observe(client::error::ClientError error) = 0;
  // A counter raised when the preferences change; none without such a stream.
  virtual std::optional<async::watch::Receiver<std::uint64_t>> preference_changes() = 0;
};

}  // namespace velunor::session::ports
