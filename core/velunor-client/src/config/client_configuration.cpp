#include "velunor/client/config/client_configuration.hpp"

#include <algorithm>
#include <array>

namespace velunor::client::config {

std::expected<ClientConfiguration, error::ClientError> ClientConfiguration::validated(
    ClientConfiguration configuration) {
  const std::array<Duration, 7> must_not_be_zero{
      configuration.request_deadline,   configuration.keyboard_signing_deadline, configuration.handshake_deadline,
      configuration.heartbeat_interval, configuration.cancel_deadline,           configuration.linger_deadline,
      configuration.send_deadline,
  };
  const bool accepted = std::ranges::none_of(must_not_be_zero, [](Duration d) { return d.is_zero(); }) &&
                        configuration.retry.max_attempts != 0 && configuration.limits.max_message_bytes() >= 1;
  if (!accepted) return std::unexpected(error::ClientError::local(error::LocalFailure::configuration));
  return configuration;
}

std::expected<ClientConfiguration, error::ClientError> ClientConfiguration::for_core(
    ApiOrigin origin, protocol::generated::AgentVersion agent_version, protocol::copy::CopyPlatform platform) {
  ClientConfiguration configuration{.origin = std::move(origin), .agent_version = std::move(agent_version)};
  configuration.platform = platform;
  return validated(std::move(configuration));
}

}  // namespace velunor::client::config
