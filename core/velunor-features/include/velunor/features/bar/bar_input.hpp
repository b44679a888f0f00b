#pragma once

#include <cstdint>
#include <variant>

#include "velunor/features/bar/records.hpp"
#include "velunor/session/attempt/phase.hpp"
#include "velunor/session/ports/observer.hpp"
#include "velunor/session/reliability/attempt_end.hpp"
#include "velunor/session/session/template_held.hpp"
#include "velunor/protocol/one_of.hpp"

namespace velunor::features::bar {

// One message to the bar's reducer: a session event, an intent of the shell,
// the answer of one of the bar's own effects, or its expiry timer.
struct BarInput {
  struct Phase {
    session::DictationPhase phase;
    friend bool operator==(const Phase&, const Phase&) = default;
  };
  struct Started {
    session::DictationAttemptId attempt;
    session::ports::DictationStart start;
    friend bool operator==(const Started&, const Started&) = default;
  };
  struct Summary {
    session::DictationAttemptId attempt;
    session::ports::DictationSummary summary;
    friend bool operator==(const Summary&, const Summary&) = default;
  };
  // Whether the session holds text the user can still copy.
  struct Recovery {
    bool can_copy = false;
    friend bool operator==(const Recovery&, const Recovery&) = default;
  };
  struct Clipboard {
    BarClipboardReport report;
    friend bool operator==(const Clipboard&, const Clipboard&) = default;
  };
  struct Ended {
    session::reliability::DictationAttemptEnd end;
    friend bool operator==(const Ended&, const Ended&) = default;
  };
  struct Intent {
    BarIntent intent;
    friend bool operator==(const Intent&, const Intent&) = default;
  };
  struct Expired {
    std::uint64_t generation = 0;
    friend bool operator==(const Expired&, const Expired&) = default;
  };
  struct RecoveryCopied {
    bool copied = false;
    friend bool operator==(const RecoveryCopied&, const RecoveryCopied&) = default;
  };
  // A template became available, or the learning question changed.
  struct TemplateChanged {
    friend bool operator==(const TemplateChanged&, const TemplateChanged&) = default;
  };
  // The key press of the attempt is a hold, not a tap.
  struct HoldConfirmed {
    session::DictationAttemptId attempt;
    friend bool operator==(const HoldConfirmed&, const HoldConfirmed&) = default;
  };
  struct Switched {
    session::SwitchOutcome outcome = session::SwitchOutcome::unavailable;
    friend bool operator==(const Switched&, const Switched&) = default;
  };
  struct AlternativeCopied {
    bool copied = false;
    friend bool operator==(const AlternativeCopied&, const AlternativeCopied&) = default;
  };
  // The service's answer to the attempt being written is late, still
  // waited for.
  struct AnswerLate {
    session::DictationAttemptId attempt;
    friend bool operator==(const AnswerLate&, const AnswerLate&) = default;
  };

  velunor::protocol::OneOf<Phase, Started, Summary, Recovery, Clipboard, Ended, Intent, Expired, RecoveryCopied,
                           TemplateChanged, HoldConfirmed, Switched, AlternativeCopied, AnswerLate>
      value;

  friend bool operator==(const BarInput&, const BarInput&) = default;
};

}  // namespace velunor::features::bar
