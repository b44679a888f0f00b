#pragma once

#include <span>
#include <string_view>

#include "velunor/protocol/generated/reliability_vocab.hpp"

// What each reason of an ended attempt implies: the stages at which such an
// attempt may be reported as ended, and the outcome class and fault domain
// reported with it. The recorder derives an attempt event from these, and the
// reliability queue refuses a stored event that disagrees with them.
namespace velunor::protocol::reliability {

using generated::ReliabilityFaultDomain;
using generated::ReliabilityOutcomeClass;
using generated::ReliabilityReason;
using generated::ReliabilityStage;

struct ReasonDecision {
  ReliabilityOutcomeClass outcome_class;
  ReliabilityFaultDomain fault_domain;

  friend bool operator==(const ReasonDecision&, const ReasonDecision&) = default;
};

// The reason's wire text ("session.InvalidProtocolMessage").
std::string_view as_str(ReliabilityReason reason) noexcept;

// The stages at which an attempt ending for this reason may be reported as
// ended, the default first; when the attempt's furthest stage is not among
// them, the first is reported. None for "interruption.recoveredAtLaunch".
std::span<const ReliabilityStage> terminal_stages(ReliabilityReason reason) noexcept;

// The outcome class and fault domain reported with the reason.
ReasonDecision decision(ReliabilityReason reason) noexcept;

}  // namespace velunor::protocol::reliability
