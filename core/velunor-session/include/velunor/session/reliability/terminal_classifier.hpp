#pragma once

#include <optional>

#include "velunor/protocol/generated/action_result.hpp"
#include "velunor/protocol/generated/reliability_vocab.hpp"
#include "velunor/protocol/generated/session_failure.hpp"
#include "velunor/session/attempt/phase.hpp"
#include "velunor/session/reliability/attempt_end.hpp"

// How far an attempt got and why it ended, judged from its end alone.
namespace velunor::session::reliability {

struct ReliabilityStages {
  // Admission to clipboard restoration, in the order an attempt passes them;
  // cancellation, interruption and warning display stand outside that order.
  static bool is_progress(protocol::generated::ReliabilityStage stage) noexcept;
  // The later of two progress stages; in every other case the first.
  static protocol::generated::ReliabilityStage reached(protocol::generated::ReliabilityStage first,
                                                       protocol::generated::ReliabilityStage second) noexcept;
};

struct ReliabilityTerminalClassification {
  protocol::generated::ReliabilityStage terminal_stage;
  protocol::generated::ReliabilityReason reason;

  friend bool operator==(const ReliabilityTerminalClassification&, const ReliabilityTerminalClassification&) = default;
};

struct ReliabilityTerminalClassifier {
  // A reason and, where the reason allows several, the stage it ended at.
  struct Judged {
    protocol::generated::ReliabilityReason reason;
    std::optional<protocol::generated::ReliabilityStage> stage;
  };

  static ReliabilityTerminalClassification classify(const DictationAttemptEnd& end);
  // A failed attempt's reason, with the session's closing failure where the
  // server gave one.
  static Judged failure(const DictationFailure& failure,
                        const std::optional<protocol::generated::SessionFailure>& session_failure);
  static protocol::generated::ReliabilityReason refusal(const DictationRefusal& refusal);
  // "outcome.applied", or the "failed.", "unverified." or "stale." reason of
  // what became of the server's action.
  static protocol::generated::ReliabilityReason result(const protocol::generated::ActionResult& result);
  // The reason's terminal stage: the named one when the reason allows it,
  // otherwise its first; for "failure.internal" the stage the attempt
  // reached when allowed, otherwise admission.
  static protocol::generated::ReliabilityStage terminal_stage(
      protocol::generated::ReliabilityReason reason, std::optional<protocol::generated::ReliabilityStage> named,
      protocol::generated::ReliabilityStage reached);
};

}  // namespace velunor::session::reliability
