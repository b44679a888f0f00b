#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "velunor/protocol/generated/action_result.hpp"
#include "velunor/protocol/generated/dictation_traces.hpp"
#include "velunor/protocol/generated/reliability_diagnostics.hpp"
#include "velunor/protocol/generated/reliability_vocab.hpp"
#include "velunor/protocol/generated/reliability_write_vocab.hpp"

// The shell's account of one executed write, as reliability diagnostics
// keep it. It holds codes, counts and durations only, never text of the
// field or of the dictation.
namespace velunor::session::reliability {

// One step of the write as the shell's executors recorded it.
struct ExecutionTraceStep {
  // Index of an earlier step of the same list.
  std::optional<std::uint64_t> parent;
  // A trace step name; one that breaks the name rules is left out of the
  // dictation trace.
  std::string name;
  std::vector<protocol::generated::DictationTraceAttribute> attributes;
  std::int64_t start_offset_ms = 0;
  std::int64_t duration_ms = 0;
  protocol::generated::DictationTraceStatus status = protocol::generated::DictationTraceStatus::ok;

  friend bool operator==(const ExecutionTraceStep&, const ExecutionTraceStep&) = default;
};

// The execution trace of one write; `truncated` when the shell already left
// steps out.
struct ExecutionTraceRecord {
  std::vector<ExecutionTraceStep> steps;
  bool truncated = false;

  friend bool operator==(const ExecutionTraceRecord&, const ExecutionTraceRecord&) = default;
};

struct ExecutionObservation {
  std::string action_id;
  protocol::generated::ReliabilityOperation operation = protocol::generated::ReliabilityOperation::insert;
  // Absent when the shell reported the action as invalidated.
  std::optional<protocol::generated::ActionResult> execution;
  // Only an observation the shell tied to the core's action reports detail.
  bool joined = false;
  protocol::generated::ReliabilityAppClass app_class = protocol::generated::ReliabilityAppClass::other;
  protocol::generated::ReliabilitySupportedApp supported_app = protocol::generated::ReliabilitySupportedApp::other;
  protocol::generated::ReliabilityTargetRole target_role = protocol::generated::ReliabilityTargetRole::none;
  protocol::generated::ReliabilityRoute route = protocol::generated::ReliabilityRoute::none;
  protocol::generated::ReliabilityLedger ledger = protocol::generated::ReliabilityLedger::none;
  std::optional<protocol::generated::ReliabilityGate> gate;
  std::optional<protocol::generated::ReliabilityFailedCheck> failed_check;
  std::optional<protocol::generated::ReliabilityWriteOutcome> write_outcome;
  std::optional<protocol::generated::ReliabilityFallbackPath> fallback_path;
  std::optional<protocol::generated::ReliabilityTransport> transport;
  std::optional<protocol::generated::ReliabilityPasteMenu> paste_menu;
  std::optional<protocol::generated::ReliabilityTier> tier;
  std::optional<protocol::generated::ReliabilityReadback> readback;
  std::optional<protocol::generated::ReliabilityLengthCheck> length_check;
  std::optional<protocol::generated::ReliabilityOrigin> origin;
  std::optional<protocol::generated::ReliabilityCaretCheck> caret_check;
  std::optional<protocol::generated::ReliabilityRecheck> recheck;
  std::optional<std::int64_t> writes;
  std::optional<std::int64_t> text_reads;
  std::optional<std::int64_t> settle_polls;
  std::optional<protocol::generated::ReliabilityRestore> restore;
  std::optional<bool> used_clipboard;
  std::optional<bool> paste_accepted;
  std::optional<std::int64_t> execution_ms;
  std::optional<std::int64_t> settle_ms;
  std::optional<std::int64_t> restore_ms;
  std::optional<protocol::generated::ReliabilityAttemptDiagnosticV3> diagnostic;
  std::optional<ExecutionTraceRecord> trace;

  // The wire code of an execution result: "applied", "failed.<reason>",
  // "unverified.<reason>" or "stale.<reason>".
  static protocol::generated::ReliabilityWireResult wire_code(const protocol::generated::ActionResult& result);

  friend bool operator==(const ExecutionObservation&, const ExecutionObservation&) = default;
};

std::ostream& operator<<(std::ostream& out, const ExecutionTraceRecord& record);
std::ostream& operator<<(std::ostream& out, const ExecutionObservation& observation);

}  // namespace velunor::session::reliability
