#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "VelunorAgent/Execution/Checks/action_gate.hpp"
#include "VelunorAgent/Execution/Record/insertion_diagnostic.hpp"
#include "VelunorAgent/Execution/Record/reaim_report.hpp"
#include "VelunorCore/generated/reliability.hpp"

namespace VelunorAgent {

// The timed, tree-shaped account of one action's execution: a root, its
// runs (the first attempt and a retarget) and a node per gate check and
// recorded phase, with offsets from the action's opening and coded
// attributes only.
struct ExecutionTrace {
  using Instant = FallbackClock::Instant;
  using Codes = std::vector<std::pair<VelunorCore::DictationTraceAttributeKey, VelunorCore::ExecutionTraceValue>>;

  // The most nodes one trace keeps while any can be dropped.
  static constexpr std::size_t nodeLimit = 56;

  struct Event {
    // A run of the executors began.
    struct run {};
    // A gate check ended; no refusal means it passed.
    struct check {
      std::optional<ActionGateRefusal> refusal;
    };
    struct step {
      InsertionDiagnostic::Step recorded;
    };
    // The diagnostic of the current run was finished.
    struct finished {
      InsertionDiagnostic diagnostic;
    };
    struct reaim {
      ReaimReport report;
    };
    Instant at{};
    std::variant<run, check, step, finished, reaim> what;
  };

  struct Log {
    Instant opened{};
    std::vector<Event> events;
  };

  // The trace of a closed action; `codes` are the root's attributes.
  static VelunorCore::ExecutionTraceRecord build(const Log& log, Instant closed,
                                                 const VelunorCore::ActionExecution& execution, const Codes& codes);
};

}  // namespace VelunorAgent
