#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "velunor/async/duration.hpp"
#include "velunor/protocol/generated/action_result.hpp"
#include "velunor/protocol/generated/live_identifiers.hpp"
#include "velunor/protocol/generated/live_kinds.hpp"
#include "velunor/protocol/generated/reliability_diagnostics.hpp"
#include "velunor/protocol/generated/reliability_vocab.hpp"
#include "velunor/protocol/generated/session_failure.hpp"
#include "velunor/session/attempt/phase.hpp"
#include "velunor/session/attempt/timeline.hpp"
#include "velunor/session/target/reliability_codes.hpp"

// What the session tells reliability diagnostics about one attempt: how far
// it got while it runs, and everything about it once it ended.
namespace velunor::session::reliability {

// The application policy refused the attempt's target, or could not answer.
enum class PolicyRefusal : std::uint8_t { denied, unavailable };

// The stage an attempt in flight reached.
struct DictationAttemptProgress {
  DictationAttemptId attempt;
  protocol::generated::ReliabilityStage stage = protocol::generated::ReliabilityStage::admission;
  std::optional<protocol::generated::SessionId> session_id;
  bool practice = false;

  friend bool operator==(const DictationAttemptProgress&, const DictationAttemptProgress&) = default;
};

// When the dictation's actions arrived, for its trace.
struct AttemptTraceTiming {
  // The key-down wall time, in milliseconds since the epoch.
  std::optional<std::int64_t> anchor_ms;
  std::vector<std::pair<protocol::generated::ActionId, async::Duration>> actions;

  friend bool operator==(const AttemptTraceTiming&, const AttemptTraceTiming&) = default;
};

struct DictationAttemptEnd {
  std::optional<protocol::generated::ActionResult> server_action_result;
  std::optional<protocol::generated::SessionId> session_id;
  std::optional<protocol::generated::ActionId> action_id;
  DictationTerminal terminal;
  std::optional<protocol::generated::SessionFailure> session_failure;
  DictationLatency latency;
  AttemptTraceTiming trace_timing;
  DictationAttemptId attempt;
  std::optional<protocol::generated::ReliabilityFailureBoundary> failure_boundary;
  protocol::generated::ReliabilityOperation operation = protocol::generated::ReliabilityOperation::insert;
  bool practice = false;
  bool has_action = false;
  std::optional<PolicyRefusal> policy_refusal;
  // 0 when the attempt is reported; otherwise it is kept out of reliability
  // events (the account problem of the attempt).
  std::uint8_t suppression_level = 0;
  std::optional<protocol::generated::ActionRejectionReason> rejection;
  target::ReliabilityTargetCodes target_codes;
  protocol::generated::ReliabilityStage stage_reached = protocol::generated::ReliabilityStage::admission;

  // An end with nothing measured yet; a target refusal's capture boundary
  // becomes the failure boundary.
  static DictationAttemptEnd make(DictationAttemptId attempt, std::optional<protocol::generated::SessionId> session_id,
                                  std::optional<protocol::generated::ActionId> action_id,
                                  protocol::generated::ReliabilityOperation operation, DictationTerminal terminal,
                                  bool practice);

  DictationAttemptEnd with_latency(const DictationLatency& latency) const;

  friend bool operator==(const DictationAttemptEnd&, const DictationAttemptEnd&) = default;
};

}  // namespace velunor::session::reliability
