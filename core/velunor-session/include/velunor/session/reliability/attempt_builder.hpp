#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "velunor/protocol/generated/reliability_attempt_event.hpp"
#include "velunor/protocol/generated/reliability_ids.hpp"
#include "velunor/protocol/runtime/decode_error.hpp"
#include "velunor/session/reliability/attempt_end.hpp"
#include "velunor/session/reliability/client_facts.hpp"
#include "velunor/session/reliability/observation.hpp"
#include "velunor/session/reliability/warning_report.hpp"

namespace velunor::session::reliability {

struct ReliabilityAttemptClassification {
  protocol::generated::ReliabilityStage stage_reached;
  protocol::generated::ReliabilityStage terminal_stage;
  protocol::generated::ReliabilityReason reason;

  friend bool operator==(const ReliabilityAttemptClassification&, const ReliabilityAttemptClassification&) = default;
};

// Turns an attempt's end, joined with the shell's observation of its write
// when there was one, into the attempt's reliability event.
struct ReliabilityAttemptBuilder {
  // The observation takes part only when the end names no action or the
  // same one; only a joined observation reports the detail of the write.
  static std::expected<protocol::generated::ReliabilityAttemptEvent, protocol::runtime::DecodeError> event(
      const DictationAttemptEnd& end, const ExecutionObservation* observation, const ReliabilityWarningReport& warning,
      const ReliabilityClientFacts& facts, const protocol::generated::ReliabilityUuid& event_id,
      const protocol::generated::ReliabilityInstant& recorded_at);
  // How far the attempt got and why it ended, judged from the write first.
  static ReliabilityAttemptClassification classify(const ExecutionObservation& observation,
                                                   const DictationAttemptEnd& end);
};

// The text of a valid lowercase version-4 UUID, or none.
std::optional<std::string> checked_uuid(std::string_view text);

}  // namespace velunor::session::reliability
