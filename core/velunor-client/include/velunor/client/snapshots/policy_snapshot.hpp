#pragma once

#include <optional>
#include <variant>

#include "velunor/client/snapshots/bootstrap_snapshot.hpp"
#include "velunor/protocol/generated/account_overview.hpp"
#include "velunor/protocol/generated/deletion_preview.hpp"
#include "velunor/protocol/generated/readiness.hpp"
#include "velunor/protocol/generated/usage.hpp"
#include "velunor/protocol/generated/versions.hpp"

namespace velunor::client::snapshots {

// How the server stands toward this client, judged from the answer's client
// compatibility and account readiness.
struct ServiceStanding {
  // Not judged: the answer is not eligible, lacks one of the two, or the two
  // disagree.
  struct Unknown {
    friend bool operator==(const Unknown&, const Unknown&) = default;
  };
  struct Ready {
    protocol::generated::ServiceCondition service_condition;
    protocol::generated::AgentVersion minimum_agent_version;
    friend bool operator==(const Ready&, const Ready&) = default;
  };
  struct UpdateRequired {
    protocol::generated::ServiceCondition service_condition;
    protocol::generated::CompatibilityReason reason;
    protocol::generated::AgentVersion minimum_agent_version;
    friend bool operator==(const UpdateRequired&, const UpdateRequired&) = default;
  };

  std::variant<Unknown, Ready, UpdateRequired> value;
  friend bool operator==(const ServiceStanding&, const ServiceStanding&) = default;
};

// What the system knows of the account and this device after a bootstrap.
// The account parts are taken over only from an answer whose policy contract
// is validated; a plain value, never changed once built.
class PolicySnapshot {
 public:
  // Never fails. A platform answer is eligible unless marked read-only; a
  // legacy one when it names the "api-policy-1" contract. The contract is
  // validated when the answer is eligible and not read-only.
  static PolicySnapshot make(BootstrapSnapshot bootstrap);

  const BootstrapSnapshot& bootstrap() const noexcept { return bootstrap_; }
  const std::optional<protocol::generated::UsageDisplay>& usage_display() const noexcept { return usage_display_; }
  const std::optional<protocol::generated::AccountCapabilities>& capabilities() const noexcept { return capabilities_; }
  const std::optional<protocol::generated::DeletionPreview>& deletion_preview() const noexcept {
    return deletion_preview_;
  }
  const std::optional<protocol::generated::PlatformAccountOverview>& account_overview() const noexcept {
    return account_overview_;
  }
  const std::optional<protocol::generated::ClientCompatibility>& compatibility() const noexcept {
    return compatibility_;
  }
  const std::optional<protocol::generated::AccountReadiness>& readiness() const noexcept { return readiness_; }
  const ServiceStanding& standing() const noexcept { return standing_; }
  bool contract_validated() const noexcept { return contract_validated_; }

  friend bool operator==(const PolicySnapshot&, const PolicySnapshot&) = default;

 private:
  explicit PolicySnapshot(BootstrapSnapshot bootstrap) : bootstrap_(std::move(bootstrap)) {}

  BootstrapSnapshot bootstrap_;
  std::optional<protocol::generated::UsageDisplay> usage_display_;
  std::optional<protocol::generated::AccountCapabilities> capabilities_;
  std::optional<protocol::generated::DeletionPreview> deletion_preview_;
  std::optional<protocol::generated::PlatformAccountOverview> account_overview_;
  std::optional<protocol::generated::ClientCompatibility> compatibility_;
  std::optional<protocol::generated::AccountReadiness> readiness_;
  ServiceStanding standing_;
  bool contract_validated_ = false;
};

}  // namespace velunor::client::snapshots
