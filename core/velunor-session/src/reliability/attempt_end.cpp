#include "velunor/session/reliability/attempt_end.hpp"

namespace velunor::session::reliability {

DictationAttemptEnd DictationAttemptEnd::make(DictationAttemptId attempt,
                                              std::optional<protocol::generated::SessionId> session_id,
                                              std::optional<protocol::generated::ActionId> action_id,
                                              protocol::generated::ReliabilityOperation operation,
                                              DictationTerminal terminal, bool practice) {
  DictationAttemptEnd end;
  end.session_id = std::move(session_id);
  end.action_id = std::move(action_id);
  end.terminal = std::move(terminal);
  end.attempt = attempt;
  end.operation = operation;
  end.practice = practice;
  end.has_action = end.action_id.has_value();
  if (const auto* refusal = std::get_if<DictationRefusal>(&end.terminal.value)) {
    const auto* target = std::get_if<target::TargetRefusal>(&refusal->value);
    if (target != nullptr && target->boundary) {
      end.failure_boundary.emplace(std::nullopt, target->boundary);
    }
  }
  return end;
}

DictationAttemptEnd DictationAttemptEnd::with_latency(const DictationLatency& latency) const {
  DictationAttemptEnd end = *this;
  end.latency = latency;
  return end;
}

}  // namespace velunor::session::reliability
