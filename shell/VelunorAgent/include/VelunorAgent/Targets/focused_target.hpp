#pragma once

#include <set>
#include <string>

#include "VelunorAgent/Accessibility/element_readings.hpp"
#include "VelunorCore/generated/protocol_values.hpp"
#include "VelunorCore/generated/target_context.hpp"
#include "VelunorCore/generated/target_ports.hpp"

namespace VelunorAgent {

using VelunorCore::AnchorAvailability;
using VelunorCore::ApplicationPolicyOperation;
using VelunorCore::InsertionRoute;
using VelunorCore::RequestedOperation;
using VelunorCore::RevisionAvailability;
using VelunorCore::SecureHint;
using VelunorCore::TargetRole;

// The facts of a focused field: what kind it is, what the shell can do with
// it, where an insertion lands and by which route text reaches it.
struct FocusedTarget {
  std::string bundleId;
  TargetRole role = TargetRole::other;
  bool editable = false;
  SecureHint secureHint = SecureHint::unclassified;
  SupportedOperations operations;
  AnchorAvailability anchor{AnchorAvailability::unavailable{VelunorCore::AnchorGap::noSelectedRange}};
  RevisionAvailability revision = RevisionAvailability::unavailable;
  TextExposure exposure;
  InsertionRoute insertion = InsertionRoute::none;
  friend bool operator==(const FocusedTarget&, const FocusedTarget&) = default;

  // The application-policy operations a requested write needs on this
  // target's route.
  std::set<ApplicationPolicyOperation> policyRequirements(RequestedOperation requested) const;
};

}  // namespace VelunorAgent
