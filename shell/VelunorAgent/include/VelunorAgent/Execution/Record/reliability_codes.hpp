#pragma once

#include <optional>

#include "VelunorAgent/Execution/Checks/action_gate.hpp"
#include "VelunorAgent/Execution/Record/clipboard_outcome.hpp"
#include "VelunorAgent/Execution/Record/insertion_diagnostic.hpp"
#include "VelunorAgent/Targets/focused_target.hpp"
#include "VelunorCore/generated/reliability.hpp"

// How the executors' answers read in the reliability vocabulary. Most go by
// case name, through the core's lookup (dots dropped, ASCII case folded,
// the first equal case); each mapping answers its stated fallback when no
// case matches.
namespace VelunorAgent::ReliabilityCodes {

// "applied", or the report's kind and reason ("failed.secureTarget"):
// `none` when the vocabulary has no such case.
VelunorCore::ReliabilityWireResult wireCode(const VelunorCore::ActionReport& report);
VelunorCore::ReliabilityWireResult wireResult(const VelunorCore::ActionExecution& execution);
// The core's classification of the application, and the field's role
// (`other` for a role the vocabulary lacks).
VelunorCore::ReliabilityTargetCodes targetCodes(const FocusedTarget& facts);
// The route the diagnostic recorded, else the target's own.
VelunorCore::ReliabilityRoute route(std::optional<InsertionDiagnostic::Route> recorded,
                                    VelunorCore::InsertionRoute insertion);
VelunorCore::ReliabilityFailedCheck failedCheck(const ActionGateRefusal& refusal);
// `other` for an outcome the vocabulary lacks.
VelunorCore::ReliabilityWriteOutcome write(VelunorCore::WriteOutcome outcome);
VelunorCore::ReliabilityFallbackPath fallback(const FallbackPath& path);
VelunorCore::ReliabilityReadback readback(const VelunorCore::Readback& readback);
VelunorCore::ReliabilityRestore restore(RestoreOutcome outcome);

}  // namespace VelunorAgent::ReliabilityCodes
