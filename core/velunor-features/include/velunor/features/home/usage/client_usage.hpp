#pragma once

#include "velunor/client/caching_control/caching_control.hpp"
#include "velunor/features/home/source.hpp"

namespace velunor::features::home::usage {

// The home pane's numbers over the caching control client: a fresh summary
// is recorded in the snapshot cache by the client itself.
class ClientUsage final : public UsageSource {
 public:
  explicit ClientUsage(client::caching_control::CachingControlClient client) : client_(std::move(client)) {}

  boost::asio::awaitable<std::optional<CachedUsage>> cached() const override;
  boost::asio::awaitable<std::expected<protocol::generated::UsageSummaryResponse, client::error::ClientError>> read()
      const override;
  // velunor_features::home::usage::ClientUsage
  void write_debug(std::ostream& out) const override;

 private:
  client::caching_control::CachingControlClient client_;
};

}  // namespace velunor::features::home::usage
