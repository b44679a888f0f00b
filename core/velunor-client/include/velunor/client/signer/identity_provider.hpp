#pragma once

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <string>

#include "velunor/client/error/failures.hpp"

namespace velunor::client::signer {

// The user's session as the shell keeps it: the access tokens that requests
// carry as bearer tokens.
class IdentityProvider {
 public:
  virtual ~IdentityProvider() = default;
  // The session's current access token.
  virtual boost::asio::awaitable<std::expected<std::string, error::IdentityFailure>> access_token() = 0;
  // A newly refreshed access token.
  virtual boost::asio::awaitable<std::expected<std::string, error::IdentityFailure>> refreshed_access_token() = 0;
};

}  // namespace velunor::client::signer
