#pragma once

#include <optional>
#include <string>

#include "VelunorAgent/Execution/Checks/action_gate.hpp"
#include "VelunorAgent/Execution/Record/clipboard_outcome.hpp"
#include "VelunorAgent/Execution/Record/execution_trace.hpp"
#include "VelunorAgent/Execution/Record/insertion_diagnostic.hpp"
#include "VelunorAgent/Targets/focused_target.hpp"
#include "VelunorCore/generated/execution_observation.hpp"

namespace VelunorAgent::ExecutionObservations {

// The longest duration an observation or a diagnostic step carries.
inline constexpr std::int64_t longestMs = 60'000;

// What one action went through, in codes, counts and durations: the
// observation of every field but the trace. Facts that belong to other
// actions too (`joined` false) name no failed check; step detail only when
// `includeDetail`. Main thread.
VelunorCore::ExecutionObservation observation(std::string actionId, VelunorCore::ReliabilityOperation operation,
                                              const FocusedTarget& facts, VelunorCore::ActionExecution execution,
                                              VelunorCore::ReliabilityLedger ledger,
                                              const std::optional<InsertionDiagnostic>& diagnostic,
                                              const std::optional<ClipboardOutcome>& outcome, bool joined,
                                              const std::optional<ActionGateRefusal>& refusal, bool includeDetail);

// The attributes of the observation's trace root: its route, the write's
// result when there was one, and the target's codes.
ExecutionTrace::Codes traceCodes(const VelunorCore::ExecutionObservation& observed);

}  // namespace VelunorAgent::ExecutionObservations
