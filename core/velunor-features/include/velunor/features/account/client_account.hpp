#pragma once

#include "velunor/client/caching_control/platform_control.hpp"
#include "velunor/features/account/source.hpp"

namespace velunor::features::account {

// The account read over the platform control client: the bootstrap is
// stamped, recorded in the snapshot cache and settled there (a refusal that
// ends the device's enrolment tears the credentials down and erases the
// cache before the answer comes back).
class ClientAccount final : public AccountSource {
 public:
  explicit ClientAccount(client::caching_control::PlatformControlClient client) : client_(std::move(client)) {}

  boost::asio::awaitable<std::expected<client::snapshots::PolicySnapshot, client::error::ClientError>> bootstrap(
      bool force) const override;
  // ClientAccount
  void write_debug(std::ostream& out) const override { out << "ClientAccount"; }

 private:
  client::caching_control::PlatformControlClient client_;
};

}  // namespace velunor::features::account
