#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <variant>

#include "velunor/protocol/generated/action_result.hpp"
#include "velunor/protocol/generated/live_identifiers.hpp"
#include "velunor/protocol/generated/live_kinds.hpp"
#include "velunor/session/attempt/phase.hpp"
#include "velunor/session/attempt/timeline.hpp"
#include "velunor/session/reliability/attempt_end.hpp"
#include "velunor/protocol/one_of.hpp"

// What the session tells its observer, in the order things happen.
namespace velunor::session::ports {

// What the observer is told when a dictation starts.
struct DictationStart {
  protocol::generated::RequestedOperation operation = protocol::generated::RequestedOperation::insert;
  // The word count of the selection being replaced.
  std::optional<std::uint32_t> replacing_words;
  std::optional<std::string> application_name;
  // The hold may still turn out to be a tap.
  bool may_tap = false;

  friend bool operator==(const DictationStart&, const DictationStart&) = default;
};

// What the observer is told when a dictation ends.
struct DictationSummary {
  std::optional<std::uint32_t> words;
  std::optional<std::string> application_name;
  std::optional<protocol::generated::ActionRejectionReason> rejection;
  std::optional<protocol::generated::ActionFailureReason> local_failure;
  protocol::generated::RequestedOperation operation = protocol::generated::RequestedOperation::insert;
  bool paste_only_target = false;
  bool clipboard_editor_target = false;
  std::optional<protocol::generated::TemplateNote> template_note;

  friend bool operator==(const DictationSummary&, const DictationSummary&) = default;
};

struct SessionEvent {
  struct Phase {
    DictationPhase phase;
    friend bool operator==(const Phase&, const Phase&) = default;
  };
  // Whether the recovery text may be copied.
  struct Recovery {
    bool can_copy = false;
    friend bool operator==(const Recovery&, const Recovery&) = default;
  };
  struct LastHeard {
    bool available = false;
    friend bool operator==(const LastHeard&, const LastHeard&) = default;
  };
  struct Template {
    bool available = false;
    friend bool operator==(const Template&, const Template&) = default;
  };
  struct TemplateLearning {
    bool asking = false;
    friend bool operator==(const TemplateLearning&, const TemplateLearning&) = default;
  };
  struct Busy {
    bool busy = false;
    friend bool operator==(const Busy&, const Busy&) = default;
  };
  struct ReauthenticationRequired {
    friend bool operator==(const ReauthenticationRequired&, const ReauthenticationRequired&) = default;
  };
  struct EnrollmentRequired {
    friend bool operator==(const EnrollmentRequired&, const EnrollmentRequired&) = default;
  };
  struct AccountDeletionPending {
    friend bool operator==(const AccountDeletionPending&, const AccountDeletionPending&) = default;
  };
  // The input level of the held attempt.
  struct Level {
    float level = 0;
    friend bool operator==(const Level&, const Level&) = default;
  };
  struct Started {
    DictationAttemptId attempt;
    DictationStart start;
    friend bool operator==(const Started&, const Started&) = default;
  };
  struct HoldConfirmed {
    DictationAttemptId attempt;
    friend bool operator==(const HoldConfirmed&, const HoldConfirmed&) = default;
  };
  struct Summary {
    DictationAttemptId attempt;
    DictationSummary summary;
    friend bool operator==(const Summary&, const Summary&) = default;
  };
  struct Latency {
    DictationAttemptId attempt;
    DictationLatency latency;
    friend bool operator==(const Latency&, const Latency&) = default;
  };
  struct SessionStarted {
    protocol::generated::SessionId session_id;
    friend bool operator==(const SessionStarted&, const SessionStarted&) = default;
  };
  struct AttemptEnd {
    reliability::DictationAttemptEnd end;
    friend bool operator==(const AttemptEnd&, const AttemptEnd&) = default;
  };
  struct Progress {
    reliability::DictationAttemptProgress progress;
    friend bool operator==(const Progress&, const Progress&) = default;
  };
  // The service's answer to a written attempt is late on a channel still
  // open: it is waited for longer. The bar says the words are still coming;
  // it is not a phase, and it stays in the core.
  struct AnswerLate {
    DictationAttemptId attempt;
    friend bool operator==(const AnswerLate&, const AnswerLate&) = default;
  };

  using Value =
      velunor::protocol::OneOf<Phase, Recovery, LastHeard, Template, TemplateLearning, Busy, ReauthenticationRequired,
                               EnrollmentRequired, AccountDeletionPending, Level, Started, HoldConfirmed, Summary,
                               Latency, SessionStarted, AttemptEnd, Progress, AnswerLate>;
  Value value;

  friend bool operator==(const SessionEvent&, const SessionEvent&) = default;
};

// The case's name and, for a phase, its debug form; never user text.
std::ostream& operator<<(std::ostream& out, const SessionEvent& event);

// Called on the session's loop in the order events happen; must return
// promptly.
class SessionObserver {
 public:
  virtual ~SessionObserver() = default;
  virtual std::string debug() const = 0;
  virtual void notify(SessionEvent event) = 0;
};

// Drops every event.
class NoopObserver final : public SessionObserver {
 public:
  std::string debug() const override { return "NoopObserver"; }
  void notify(SessionEvent) override {}
};

}  // namespace velunor::session::ports
