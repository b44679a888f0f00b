#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <variant>

#include "velunor/audio/microphone/input_failure.hpp"
#include "velunor/audio/microphone/permission.hpp"
#include "velunor/protocol/errors/api_error_code.hpp"
#include "velunor/protocol/generated/live_literals.hpp"
#include "velunor/protocol/generated/session_failures.hpp"
#include "velunor/session/target/admission.hpp"
#include "velunor/protocol/one_of.hpp"

// Where one dictation stands and how it ended. Debug forms never hold the
// user's text: texts print as counts.
namespace velunor::session {

// Ids start at 1 and are never reused while the process runs.
struct DictationAttemptId {
  std::uint64_t value = 0;
  friend auto operator<=>(const DictationAttemptId&, const DictationAttemptId&) = default;
};

enum class DictationCancel : std::uint8_t { User, HoldCancelled, SignedOut, Sleep, SessionResigned, Terminated };

enum class ReplacementRefusal : std::uint8_t { NoSelection, Unsupported, Unreadable, TooLarge, Changed };

// Why the service stopped the user for now.
enum class DictationAccessLimit : std::uint8_t { fairUse };

struct DictationMicrophoneFailure {
  struct Input {
    audio::microphone::MicrophoneInputFailure failure;
    friend bool operator==(const Input&, const Input&) = default;
  };
  struct UnsupportedFormat {
    friend bool operator==(const UnsupportedFormat&, const UnsupportedFormat&) = default;
  };
  struct Stalled {
    friend bool operator==(const Stalled&, const Stalled&) = default;
  };
  std::variant<Input, UnsupportedFormat, Stalled> value;
  friend bool operator==(const DictationMicrophoneFailure&, const DictationMicrophoneFailure&) = default;
};

struct DictationServiceRefusal {
  struct Session {
    protocol::generated::SessionFailureCode code;
    friend bool operator==(const Session&, const Session&) = default;
  };
  // A refused upgrade of the live channel, with its HTTP status.
  struct Upgrade {
    std::uint16_t status = 0;
    friend bool operator==(const Upgrade&, const Upgrade&) = default;
  };
  struct Api {
    protocol::errors::ApiErrorCode code;
    friend bool operator==(const Api&, const Api&) = default;
  };
  std::variant<Session, Upgrade, Api> value;
  friend bool operator==(const DictationServiceRefusal&, const DictationServiceRefusal&) = default;
};

struct DictationFailure {
  // Unit cases, in order.
  struct Offline {
    friend bool operator==(const Offline&, const Offline&) = default;
  };
  struct NotPermitted {
    friend bool operator==(const NotPermitted&, const NotPermitted&) = default;
  };
  struct SignedOut {
    friend bool operator==(const SignedOut&, const SignedOut&) = default;
  };
  struct UpdateRequired {
    friend bool operator==(const UpdateRequired&, const UpdateRequired&) = default;
  };
  struct TooLong {
    friend bool operator==(const TooLong&, const TooLong&) = default;
  };
  struct OutcomeUnknown {
    friend bool operator==(const OutcomeUnknown&, const OutcomeUnknown&) = default;
  };
  struct Internal {
    friend bool operator==(const Internal&, const Internal&) = default;
  };
  // Ten cases: a fair-use limit is its own failure, not a service refusal, so that the bar and the
  // boundary (which numbers the cases in this order) tell it apart.
  velunor::protocol::OneOf<Offline, DictationMicrophoneFailure, NotPermitted, SignedOut, UpdateRequired, TooLong,
                           DictationServiceRefusal, DictationAccessLimit, OutcomeUnknown, Internal>
      value;
  friend bool operator==(const DictationFailure&, const DictationFailure&) = default;
};

struct DictationRefusal {
  struct MicrophoneBlocked {
    audio::microphone::MicrophoneAuthorization status;
    friend bool operator==(const MicrophoneBlocked&, const MicrophoneBlocked&) = default;
  };
  struct NoInput {
    audio::microphone::MicrophoneInputFailure failure;
    friend bool operator==(const NoInput&, const NoInput&) = default;
  };
  struct ApplicationOff {
    friend bool operator==(const ApplicationOff&, const ApplicationOff&) = default;
  };
  struct OutsidePractice {
    friend bool operator==(const OutsidePractice&, const OutsidePractice&) = default;
  };
  std::variant<MicrophoneBlocked, NoInput, target::TargetRefusal, ApplicationOff, OutsidePractice, ReplacementRefusal>
      value;
  friend bool operator==(const DictationRefusal&, const DictationRefusal&) = default;
};

// How an attempt ended, without its id. `Failed` with `SignedOut` and
// `Cancelled` with `SignedOut` differ; `signed_out` answers both.
struct DictationTerminal {
  std::variant<DictationRefusal, protocol::generated::SessionOutcome, DictationCancel, DictationFailure> value;

  bool signed_out() const noexcept;
  friend bool operator==(const DictationTerminal&, const DictationTerminal&) = default;
};

// Stands in for a text in debug output: the count of its scalar values, each
// unpaired surrogate counting as one.
struct Redacted {
  std::optional<std::size_t> count;

  static Redacted of(const std::optional<std::u16string>& text);
  friend bool operator==(const Redacted&, const Redacted&) = default;
};

struct DictationPhase {
  struct Idle {
    bool armed = false;
    friend bool operator==(const Idle&, const Idle&) = default;
  };
  struct Refused {
    DictationAttemptId attempt;
    DictationRefusal refusal;
    friend bool operator==(const Refused&, const Refused&) = default;
  };
  struct Listening {
    DictationAttemptId attempt;
    // The latest partial transcript.
    std::optional<std::u16string> partial;
    friend bool operator==(const Listening&, const Listening&) = default;
  };
  struct Writing {
    DictationAttemptId attempt;
    std::optional<std::u16string> final_text;
    friend bool operator==(const Writing&, const Writing&) = default;
  };
  struct Previewing {
    DictationAttemptId attempt;
    std::u16string replacement;
    friend bool operator==(const Previewing&, const Previewing&) = default;
  };
  struct Executing {
    DictationAttemptId attempt;
    friend bool operator==(const Executing&, const Executing&) = default;
  };
  struct Completed {
    DictationAttemptId attempt;
    protocol::generated::SessionOutcome outcome;
    friend bool operator==(const Completed&, const Completed&) = default;
  };
  struct Cancelled {
    DictationAttemptId attempt;
    DictationCancel cancel;
    friend bool operator==(const Cancelled&, const Cancelled&) = default;
  };
  struct Failed {
    DictationAttemptId attempt;
    DictationFailure failure;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  using Value =
      velunor::protocol::OneOf<Idle, Refused, Listening, Writing, Previewing, Executing, Completed, Cancelled, Failed>;

  Value value = Idle{};

  // The terminal phase of an attempt that ended so.
  static DictationPhase ended(DictationAttemptId attempt, const DictationTerminal& terminal);

  friend bool operator==(const DictationPhase&, const DictationPhase&) = default;
};

std::ostream& operator<<(std::ostream& out, DictationAttemptId id);
std::ostream& operator<<(std::ostream& out, DictationCancel cancel);
std::ostream& operator<<(std::ostream& out, ReplacementRefusal refusal);
std::ostream& operator<<(std::ostream& out, DictationAccessLimit limit);
std::ostream& operator<<(std::ostream& out, const DictationMicrophoneFailure& failure);
std::ostream& operator<<(std::ostream& out, const DictationServiceRefusal& refusal);
std::ostream& operator<<(std::ostream& out, const DictationFailure& failure);
std::ostream& operator<<(std::ostream& out, const DictationRefusal& refusal);
std::ostream& operator<<(std::ostream& out, const DictationTerminal& terminal);
std::ostream& operator<<(std::ostream& out, const Redacted& redacted);
std::ostream& operator<<(std::ostream& out, const DictationPhase& phase);

}  // namespace velunor::session
