#pragma once

#include <cstdint>
#include <expected>
#include <ostream>

#include "velunor/client/error/client_error.hpp"
#include "velunor/protocol/generated/versions.hpp"

namespace velunor::client::snapshots {

// How this client describes itself to every bootstrap request that selects a
// policy contract.
class PolicyClientMetadata {
 public:
  static constexpr std::size_t kMaxAgentVersionBytes = 64;
  static constexpr std::uint64_t kMaxProtocolVersion = 255;

  // Local(invalidInput) when the agent version's text is longer than 64 bytes
  // or the protocol version is outside 1 to 255.
  static std::expected<PolicyClientMetadata, error::ClientError> make(protocol::generated::AgentVersion agent_version,
                                                                      protocol::generated::Platform platform,
                                                                      std::uint64_t protocol_version);

  const protocol::generated::AgentVersion& agent_version() const noexcept { return agent_version_; }
  std::uint64_t protocol_version() const noexcept { return protocol_version_; }
  protocol::generated::Platform platform() const noexcept { return platform_; }

  friend bool operator==(const PolicyClientMetadata&, const PolicyClientMetadata&) = default;
  // PolicyClientMetadata { agent_version: "1.2.3", protocol_version: 1, platform: macos }
  friend std::ostream& operator<<(std::ostream& out, const PolicyClientMetadata& metadata);

 private:
  PolicyClientMetadata(protocol::generated::AgentVersion agent_version, std::uint64_t protocol_version,
                       protocol::generated::Platform platform) noexcept
      : agent_version_(std::move(agent_version)), protocol_version_(protocol_version), platform_(platform) {}

  protocol::generated::AgentVersion agent_version_;
  std::uint64_t protocol_version_;
  protocol::generated::Platform platform_;
};

}  // namespace velunor::client::snapshots
