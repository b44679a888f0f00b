#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <ostream>
#include <string>
#include <string_view>

#include "velunor/client/error/failures.hpp"
#include "velunor/client/signer/identity_state.hpp"
#include "velunor/protocol/secret.hpp"

namespace velunor::client::signer {

// The user's session as the shell keeps it: the access tokens that requests
// carry as bearer tokens, handed over as secrets.
class IdentityProvider {
 public:
  virtual ~IdentityProvider() = default;
  // The session's current access token.
  virtual boost::asio::awaitable<std::expected<protocol::Secret, error::IdentityFailure>> access_token() = 0;
  // A newly refreshed access token.
  virtual boost::asio::awaitable<std::expected<protocol::Secret, error::IdentityFailure>> refreshed_access_token() = 0;
  virtual boost::asio::awaitable<IdentityState> state() = 0;
  // Ends the user's session.
  virtual boost::asio::awaitable<std::expected<void, error::IdentityFailure>> sign_out() = 0;
};

}  // namespace velunor::client::signer
