#include "velunor/client/snapshots/policy_snapshot.hpp"

#include <utility>

namespace velunor::client::snapshots {

namespace generated = protocol::generated;

namespace {

// The legacy type holds "policyContract" only as the mark of the literal
// "api-policy-1", so the mark is the legacy answer's eligibility.
bool eligible(const BootstrapSnapshot& bootstrap) {
  if (const auto* legacy = bootstrap.legacy_answer()) return legacy->policy_contract();
  return !bootstrap.management_read_only();
}

ServiceStanding judged(const std::optional<generated::ClientCompatibility>& compatibility,
                       const std::optional<generated::AccountReadiness>& readiness) {
  if (!compatibility || !readiness) return {};
  const auto condition = readiness->service_condition();
  if (compatibility->state().value() == generated::CompatibilityState::supported &&
      readiness->state().value() == generated::ReadinessState::ready) {
    return {ServiceStanding::Ready{condition, compatibility->minimum_agent_version()}};
  }
  if (compatibility->state().value() == generated::CompatibilityState::updateRequired &&
      readiness->state().value() == generated::ReadinessState::blocked && compatibility->reason()) {
    return {
        ServiceStanding::UpdateRequired{condition, *compatibility->reason(), compatibility->minimum_agent_version()}};
  }
  return {};
}

}  // namespace

PolicySnapshot PolicySnapshot::make(BootstrapSnapshot bootstrap) {
  const bool is_eligible = eligible(bootstrap);
  PolicySnapshot snapshot(std::move(bootstrap));
  snapshot.contract_validated_ = is_eligible && !snapshot.bootstrap_.management_read_only();
  std::visit(
      [&](const auto& answer) {
        if (is_eligible) snapshot.standing_ = judged(answer.client_compatibility(), answer.account_readiness());
        if (!snapshot.contract_validated_) return;
        snapshot.usage_display_ = answer.usage().display();
        snapshot.capabilities_ = answer.account_capabilities();
        snapshot.deletion_preview_ = answer.deletion_preview();
        snapshot.compatibility_ = answer.client_compatibility();
        snapshot.readiness_ = answer.account_readiness();
      },
      snapshot.bootstrap_.answer());
  if (snapshot.contract_validated_) snapshot.account_overview_ = snapshot.bootstrap_.account_overview();
  return snapshot;
}

}  // namespace velunor::client::snapshots
