#pragma once

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <ostream>

#include "velunor/client/error/client_error.hpp"
#include "velunor/client/snapshots/policy_snapshot.hpp"

namespace velunor::features::account {

// Where the account screen reads the account from.
class AccountSource {
 public:
  AccountSource() = default;
  AccountSource(const AccountSource&) = delete;
  AccountSource& operator=(const AccountSource&) = delete;
  virtual ~AccountSource() = default;

  // With `force`, the server's support is discovered afresh first.
  virtual boost::asio::awaitable<std::expected<client::snapshots::PolicySnapshot, client::error::ClientError>>
  bootstrap(bool force) const = 0;
  virtual void write_debug(std::ostream& out) const = 0;
};

}  // namespace velunor::features::account
