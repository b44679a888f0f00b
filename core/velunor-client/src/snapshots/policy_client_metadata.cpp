#include "velunor/client/snapshots/policy_client_metadata.hpp"

namespace velunor::client::snapshots {

std::expected<PolicyClientMetadata, error::ClientError> PolicyClientMetadata::make(
    protocol::generated::AgentVersion agent_version, protocol::generated::Platform platform,
    std::uint64_t protocol_version) {
  const auto refused = std::unexpected(error::ClientError::local(error::LocalFailure::invalidInput));
  if (agent_version.text().size() > kMaxAgentVersionBytes) return refused;
  if (protocol_version == 0 || protocol_version > kMaxProtocolVersion) return refused;
  return PolicyClientMetadata(std::move(agent_version), protocol_version, platform);
}

std::ostream& operator<<(std::ostream& out, const PolicyClientMetadata& metadata) {
  return out << "PolicyClientMetadata { agent_version: \"" << metadata.agent_version_.text()
             << "\", protocol_version: " << metadata.protocol_version_ << ", platform: " << metadata.platform_.debug()
             << " }";
}

}  // namespace velunor::client::snapshots
