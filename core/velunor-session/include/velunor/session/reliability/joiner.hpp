#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "velunor/async/wall_clock.hpp"
#include "velunor/protocol/generated/reliability_attempt_event.hpp"
#include "velunor/protocol/generated/reliability_ids.hpp"
#include "velunor/session/attempt/phase.hpp"
#include "velunor/session/reliability/attempt_end.hpp"
#include "velunor/session/reliability/bounded_list.hpp"
#include "velunor/session/reliability/client_facts.hpp"
#include "velunor/session/reliability/observation.hpp"
#include "velunor/session/reliability/warning_report.hpp"

namespace velunor::session::reliability {

// A fresh event identifier, or none when one cannot be made.
using ReliabilityEventIdSource = std::function<std::optional<protocol::generated::ReliabilityUuid>()>;

// An attempt whose event was built, with what its dictation trace needs of
// the observation: its execution steps and action, when it was joined and
// carried steps.
struct ReliabilityJoinResult {
  protocol::generated::ReliabilityAttemptEvent event;
  DictationAttemptEnd end;
  std::optional<ExecutionTraceRecord> trace;
  std::optional<std::string> trace_action_id;
};

// Pairs each attempt's end with the shell's observation of its write, which
// arrive in either order, and has the attempt's event built once: ends and
// observations wait for their partner only within the pending limit, and
// late or repeated ones of a built attempt or action are dropped. Used
// under the recorder's state lock only.
class ReliabilityAttemptJoiner {
 public:
  static constexpr std::size_t kRemembered = 64;

  ReliabilityAttemptJoiner(ReliabilityClientFacts facts, std::shared_ptr<const async::WallClock> clock,
                           ReliabilityEventIdSource ids, std::size_t pending_limit);

  std::optional<ReliabilityJoinResult> ended(DictationAttemptEnd end, ReliabilityWarningReport warning);
  std::optional<ReliabilityJoinResult> observed(ExecutionObservation observation);
  // The attempt's event identifier, made on first use.
  std::optional<protocol::generated::ReliabilityUuid> event_id(DictationAttemptId attempt);
  std::optional<ReliabilityJoinResult> build(DictationAttemptEnd end, std::optional<ExecutionObservation> observation,
                                             const ReliabilityWarningReport& warning);

  // Whether an attempt that ran a write waits for the write's observation.
  void set_execution_observed(bool observed) noexcept { execution_observed_ = observed; }
  // Forgets the pending ends and observations and the event identifiers.
  void clear_pending();
  // The attempt was in flight when the recorder cleared or changed device:
  // it is reported without detail.
  void orphan(DictationAttemptId attempt);

  const ReliabilityClientFacts& facts() const noexcept { return facts_; }

 private:
  ReliabilityClientFacts facts_;
  std::shared_ptr<const async::WallClock> clock_;
  ReliabilityEventIdSource ids_;
  std::size_t pending_limit_;
  bool execution_observed_ = false;
  std::deque<ExecutionObservation> pending_observations_;
  std::deque<std::pair<DictationAttemptEnd, ReliabilityWarningReport>> pending_ends_;
  std::deque<std::pair<DictationAttemptId, protocol::generated::ReliabilityUuid>> event_ids_;
  BoundedList<std::string> finished_actions_{kRemembered};
  BoundedList<std::string> orphaned_observations_{kRemembered};
  BoundedList<DictationAttemptId> finished_attempts_{kRemembered};
  BoundedList<DictationAttemptId> orphaned_attempts_{kRemembered};
};

}  // namespace velunor::session::reliability
