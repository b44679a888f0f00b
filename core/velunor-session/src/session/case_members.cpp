// The members of this library's case types that its programs use, compiled
// here once; a unit of its own (see velunor/protocol/one_of_members.hpp).
#include "velunor/session/attempt/phase.hpp"
#include "velunor/session/ports/observer.hpp"
#include "velunor/session/session/command.hpp"
#include "keyboard/actor.hpp"
#include "velunor/protocol/one_of_members.hpp"

namespace session = velunor::session;

#define VELUNOR_CASES                                                                                                 \
  session::Command::Inbox, session::Command::OutOfTime, session::Command::Shutdown, session::Command::MarkMutation,   \
      session::Command::MicrophoneChoiceChanged, session::Command::DismissRecovery, session::Command::RecoveryCopied, \
      session::Command::ApplicationPolicyChanged, session::Command::Disrupted, session::Command::PreferencesChanged,  \
      session::Command::EvidenceRead, session::Command::AttemptStep, session::Command::ExecutorReady,                 \
      session::Command::Executed, session::Command::ResultSent, session::Command::ExecutionDone,                      \
      session::Command::SwitchTemplate, session::Command::UseHeardInstead, session::Command::Switched,                \
      session::Command::LearningAsked, session::Command::AnswerLearning, session::Command::PracticeStarted,           \
      session::Command::PracticeStopped
VELUNOR_ONE_OF_MOVABLE(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE_ASSIGNMENT(VELUNOR_CASES);
#undef VELUNOR_CASES

template struct velunor::protocol::OneOf<
    session::DictationFailure::Offline, session::DictationMicrophoneFailure, session::DictationFailure::NotPermitted,
    session::DictationFailure::SignedOut, session::DictationFailure::UpdateRequired, session::DictationFailure::TooLong,
    session::DictationServiceRefusal, session::DictationAccessLimit, session::DictationFailure::OutcomeUnknown,
    session::DictationFailure::Internal>;

#define VELUNOR_CASES                                                                                            \
  session::DictationPhase::Idle, session::DictationPhase::Refused, session::DictationPhase::Listening,           \
      session::DictationPhase::Writing, session::DictationPhase::Previewing, session::DictationPhase::Executing, \
      session::DictationPhase::Completed, session::DictationPhase::Cancelled, session::DictationPhase::Failed
VELUNOR_ONE_OF_VALUE(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY_ASSIGNMENT(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE_ASSIGNMENT(VELUNOR_CASES);
#undef VELUNOR_CASES

VELUNOR_ONE_OF_MOVABLE(session::InboxEvent::HoldBegan, session::InboxEvent::HoldEnded,
                       session::InboxEvent::HoldCancelled, session::InboxEvent::Cancel,
                       session::InboxEvent::EscapePressed, session::InboxEvent::OutOfTime,
                       session::InboxEvent::RegistrationChanged);

VELUNOR_ONE_OF_MOVABLE(session::Step::Opened, session::Step::AccountRead, session::Step::Started, session::Step::Event,
                       session::Step::EventsFailed, session::Step::EventsEnded, session::Step::UplinkStarted,
                       session::Step::CaptureFinished, session::Step::AudioEnded, session::Step::UplinkEnded,
                       session::Step::WatchdogFired, session::Step::FocusChanged);

VELUNOR_ONE_OF_MOVABLE(session::keyboard::detail::Input::Start, session::keyboard::detail::Input::Push,
                       session::keyboard::detail::Input::Stop, session::keyboard::detail::Input::Settle,
                       session::keyboard::detail::Input::Note, session::keyboard::detail::Input::Close,
                       session::keyboard::detail::Input::Opened, session::keyboard::detail::Input::Event,
                       session::keyboard::detail::Input::FirstFrame, session::keyboard::detail::Input::Timer);

#define VELUNOR_CASES                                                                                           \
  session::ports::SessionEvent::Phase, session::ports::SessionEvent::Recovery,                                  \
      session::ports::SessionEvent::LastHeard, session::ports::SessionEvent::Template,                          \
      session::ports::SessionEvent::TemplateLearning, session::ports::SessionEvent::Busy,                       \
      session::ports::SessionEvent::ReauthenticationRequired, session::ports::SessionEvent::EnrollmentRequired, \
      session::ports::SessionEvent::AccountDeletionPending, session::ports::SessionEvent::Level,                \
      session::ports::SessionEvent::Started, session::ports::SessionEvent::HoldConfirmed,                       \
      session::ports::SessionEvent::Summary, session::ports::SessionEvent::Latency,                             \
      session::ports::SessionEvent::SessionStarted, session::ports::SessionEvent::AttemptEnd,                   \
      session::ports::SessionEvent::Progress, session::ports::SessionEvent::AnswerLate
VELUNOR_ONE_OF_VALUE(VELUNOR_CASES);
VELUNOR_ONE_OF_DEFAULT(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY_ASSIGNMENT(VELUNOR_CASES);
#undef VELUNOR_CASES
