#pragma once

#include <chrono>
#include <cstdint>
#include <variant>

#include "velunor/features/bar/records.hpp"
#include "velunor/features/ports/navigator.hpp"
#include "velunor/session/reliability/attempt_end.hpp"
#include "velunor/session/reliability/warning_report.hpp"
#include "velunor/protocol/one_of.hpp"

namespace velunor::features::bar {

// What the reducer asks its host to do, in list order.
struct BarEffect {
  // Replace the expiry timer: after the delay, send Expired(generation).
  struct Expire {
    std::uint64_t generation = 0;
    std::chrono::seconds delay{0};
    friend bool operator==(const Expire&, const Expire&) = default;
  };
  struct CancelExpiry {
    friend bool operator==(const CancelExpiry&, const CancelExpiry&) = default;
  };
  struct Play {
    BarSound sound;
    friend bool operator==(const Play&, const Play&) = default;
  };
  struct Navigate {
    ports::ShellDestination destination;
    friend bool operator==(const Navigate&, const Navigate&) = default;
  };
  struct OpenPane {
    PlatformSettingsPane pane;
    friend bool operator==(const OpenPane&, const OpenPane&) = default;
  };
  // Copy the recovery text; answered by RecoveryCopied.
  struct CopyRecovery {
    friend bool operator==(const CopyRecovery&, const CopyRecovery&) = default;
  };
  struct DismissRecovery {
    friend bool operator==(const DismissRecovery&, const DismissRecovery&) = default;
  };
  // Tell diagnostics how the attempt ended and which warning the bar showed.
  struct AttemptEnded {
    session::reliability::DictationAttemptEnd end;
    session::reliability::ReliabilityWarningReport warning;
    friend bool operator==(const AttemptEnded&, const AttemptEnded&) = default;
  };
  // Switch the written text to the template's other version; answered by
  // Switched.
  struct SwitchTemplate {
    friend bool operator==(const SwitchTemplate&, const SwitchTemplate&) = default;
  };
  // Copy the template's other version; answered by AlternativeCopied.
  struct CopyAlternative {
    friend bool operator==(const CopyAlternative&, const CopyAlternative&) = default;
  };
  // Answer the learning question: stop using the template here, or keep it.
  struct AnswerLearning {
    bool stop = false;
    friend bool operator==(const AnswerLearning&, const AnswerLearning&) = default;
  };

  velunor::protocol::OneOf<Expire, CancelExpiry, Play, Navigate, OpenPane, CopyRecovery, DismissRecovery, AttemptEnded,
                           SwitchTemplate, CopyAlternative, AnswerLearning>
      value;

  friend bool operator==(const BarEffect&, const BarEffect&) = default;
};

}  // namespace velunor::features::bar
