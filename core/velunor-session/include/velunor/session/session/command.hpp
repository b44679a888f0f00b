#pragma once

#include <cstdint>
#include <expected>
#include <future>
#include <memory>
#include <optional>
#include <variant>

#include "velunor/async/duration.hpp"
#include "velunor/async/mpsc.hpp"
#include "velunor/async/oneshot.hpp"
#include "velunor/audio/capture/types.hpp"
#include "velunor/audio/uplink/uplink.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/protocol/generated/action_result.hpp"
#include "velunor/protocol/generated/live_identifiers.hpp"
#include "velunor/protocol/generated/server_payload.hpp"
#include "velunor/session/attempt/phase.hpp"
#include "velunor/session/execution/gate.hpp"
#include "velunor/session/ports/live_session.hpp"
#include "velunor/session/ports/platform.hpp"
#include "velunor/session/ports/text_inserter.hpp"
#include "velunor/session/practice/practice_link.hpp"
#include "velunor/session/session/template_held.hpp"
#include "velunor/session/session/trigger.hpp"
#include "velunor/session/session/watchdogs.hpp"
#include "velunor/session/target/context_preferences.hpp"
#include "velunor/session/target/focus_watch.hpp"
#include "velunor/protocol/one_of.hpp"

// What reaches the session loop: the hold key's events, the handle's
// requests and every report of the session's own tasks.
namespace velunor::session {

struct InboxEvent {
  struct HoldBegan {
    HoldIntent intent = HoldIntent::dictate;
    std::uint32_t key_presses = 0;
    // The session-clock time of key-down.
    async::Duration at;
  };
  struct HoldEnded {
    async::Duration at;
    // The key's state became unknown rather than the key released: nothing
    // of the dictation is written and its words are kept for copying.
    bool lost = false;
  };
  struct HoldCancelled {};
  struct Cancel {};
  struct EscapePressed {};
  struct OutOfTime {};
  struct RegistrationChanged {
    TriggerStatus status = TriggerStatus::registered;
  };
  velunor::protocol::OneOf<HoldBegan, HoldEnded, HoldCancelled, Cancel, EscapePressed, OutOfTime, RegistrationChanged>
      value;
};

// One input of the current attempt from outside the hold key's events.
struct Step {
  struct Opened {
    std::expected<std::shared_ptr<ports::LiveSession>, client::error::ClientError> live;
  };
  // The account check after a refused upgrade; no error when it succeeded.
  struct AccountRead {
    std::uint16_t status = 0;
    std::optional<client::error::ClientError> error;
  };
  struct Started {
    std::expected<protocol::generated::SessionId, client::error::ClientError> session_id;
  };
  struct Event {
    protocol::generated::ServerPayload payload;
  };
  struct EventsFailed {
    client::error::ClientError error;
  };
  struct EventsEnded {};
  struct UplinkStarted {
    audio::capture::CaptureStartReport report;
  };
  struct CaptureFinished {
    audio::capture::CaptureSummary summary;
  };
  struct AudioEnded {
    async::Duration at;
  };
  struct UplinkEnded {
    audio::uplink::AudioUplinkEnd end;
  };
  struct WatchdogFired {
    Watchdog kind = Watchdog::Opening;
    std::uint64_t generation = 0;
  };
  struct FocusChanged {
    target::FocusChange change;
  };
  velunor::protocol::OneOf<Opened, AccountRead, Started, Event, EventsFailed, EventsEnded, UplinkStarted,
                           CaptureFinished, AudioEnded, UplinkEnded, WatchdogFired, FocusChanged>
      value;
};

struct Command {
  struct Inbox {
    InboxEvent event;
  };
  // Signalled once the event was handled.
  struct OutOfTime {
    std::shared_ptr<std::promise<void>> done;
  };
  struct Shutdown {
    std::optional<async::oneshot::Sender<std::monostate>> reply;
  };
  struct MarkMutation {};
  struct MicrophoneChoiceChanged {};
  struct DismissRecovery {};
  struct RecoveryCopied {};
  struct ApplicationPolicyChanged {};
  struct Disrupted {
    ports::SystemDisruption disruption = ports::SystemDisruption::sleep;
  };
  struct PreferencesChanged {};
  struct EvidenceRead {
    std::optional<target::HeldPreferences> evidence;
    std::uint64_t generation = 0;
    bool refreshed = false;
  };
  struct AttemptStep {
    DictationAttemptId attempt;
    Step step;
  };
  // The execution task is about to write and asks for the target signals.
  struct ExecutorReady {
    DictationAttemptId attempt;
    protocol::generated::ActionId action_id;
    bool previewed = false;
    async::oneshot::Sender<target::TargetSignals> reply;
  };
  // The write's outcome; the reply carries the live session to report it on.
  struct Executed {
    DictationAttemptId attempt;
    execution::ActionExecution execution;
    async::oneshot::Sender<std::shared_ptr<ports::LiveSession>> reply;
  };
  struct ResultSent {
    DictationAttemptId attempt;
    std::expected<void, client::error::ClientError> result;
  };
  struct ExecutionDone {
    std::uint64_t generation = 0;
  };
  // The bar asks to switch the held template to its other version.
  struct SwitchTemplate {
    async::oneshot::Sender<SwitchOutcome> reply;
  };
  // The bar asks to write the heard text instead of what was written.
  struct UseHeardInstead {
    async::oneshot::Sender<SwitchOutcome> reply;
  };
  // The shell's answer to a switch.
  struct Switched {
    SwitchKind kind = SwitchKind::templateSwitch;
    std::uint64_t hold_number = 0;
    ports::SwitchReply reply = ports::SwitchReply::unavailable;
    // None for a switch tap.
    std::optional<async::oneshot::Sender<SwitchOutcome>> caller;
  };
  // A third switch-off asks whether to stop applying the template there.
  struct LearningAsked {
    std::uint64_t hold_number = 0;
  };
  struct AnswerLearning {
    bool yes = false;
  };
  struct PracticeStarted {
    std::weak_ptr<practice::PracticeLink> link;
  };
  struct PracticeStopped {
    std::weak_ptr<practice::PracticeLink> link;
  };
  velunor::protocol::OneOf<Inbox, OutOfTime, Shutdown, MarkMutation, MicrophoneChoiceChanged, DismissRecovery,
                           RecoveryCopied, ApplicationPolicyChanged, Disrupted, PreferencesChanged, EvidenceRead,
                           AttemptStep, ExecutorReady, Executed, ResultSent, ExecutionDone, SwitchTemplate,
                           UseHeardInstead, Switched, LearningAsked, AnswerLearning, PracticeStarted, PracticeStopped>
      value;
};

// Posts into the loop without keeping it alive: the session's own tasks hold
// one, so the loop ends once every handle is gone.
class Poster {
 public:
  explicit Poster(async::mpsc::WeakUnboundedSender<Command> sender) : sender_(std::move(sender)) {}

  // False when the loop is gone; the command is then dropped.
  bool post(Command command) const;
  bool step(DictationAttemptId attempt, Step step) const {
    return post(Command{Command::AttemptStep{attempt, std::move(step)}});
  }

 private:
  async::mpsc::WeakUnboundedSender<Command> sender_;
};

}  // namespace velunor::session
