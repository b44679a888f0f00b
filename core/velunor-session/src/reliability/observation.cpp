#include "velunor/session/reliability/observation.hpp"

#include <string>
#include <variant>

namespace velunor::session::reliability {

namespace generated = protocol::generated;

namespace {

// The reason's name as it appears on the wire.
template <class Reason>
std::string wire_name(const Reason& reason) {
  return reason.canonical_json().text().value_or("");
}

}  // namespace

generated::ReliabilityWireResult ExecutionObservation::wire_code(const generated::ActionResult& result) {
  const std::string text = std::visit(
      [](const auto& value) -> std::string {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, generated::ActionApplied>) {
          return "applied";
        } else if constexpr (std::is_same_v<T, generated::ActionFailed>) {
          return "failed." + wire_name(value.error());
        } else if constexpr (std::is_same_v<T, generated::ActionUnverified>) {
          return "unverified." + wire_name(value.error());
        } else {
          return "stale." + wire_name(value.error());
        }
      },
      result.value());
  if (text.size() >= 4 && text.size() <= 33) {
    for (std::size_t i = 0; i < generated::ReliabilityWireResult::case_count; ++i) {
      const generated::ReliabilityWireResult code(static_cast<generated::ReliabilityWireResult::Case>(i));
      if (code.literal() == text) return code;
    }
  }
  return generated::ReliabilityWireResult::none;
}

std::ostream& operator<<(std::ostream& out, const ExecutionTraceRecord& record) {
  return out << "ExecutionTraceRecord { steps: " << record.steps.size()
             << ", truncated: " << (record.truncated ? "true" : "false") << " }";
}

std::ostream& operator<<(std::ostream& out, const ExecutionObservation& observation) {
  out << "ExecutionObservation { action_id: " << observation.action_id << ", operation: " << observation.operation
      << ", execution: ";
  if (observation.execution) {
    out << ExecutionObservation::wire_code(*observation.execution);
  } else {
    out << "none";
  }
  out << ", joined: " << (observation.joined ? "true" : "false") << ", route: " << observation.route
      << ", ledger: " << observation.ledger << ", trace: ";
  if (observation.trace) {
    out << *observation.trace;
  } else {
    out << "none";
  }
  return out << " }";
}

}  // namespace velunor::session::reliability
