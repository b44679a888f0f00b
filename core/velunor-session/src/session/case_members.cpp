// The members of this library's case types that its programs use, compiled
// here once; a unit of its own (see velunor/protocol/one_of_members.hpp).
#include "velunor/session/attempt/phase.hpp"
#include "velunor/session/ports/observer.hpp"
#include "velunor/session/session/command.hpp"
#include "keyboard/actor.hpp"
#include "velunor/protocol/one_of_members.hpp"

#define VELUNOR_CASES                                                                                          \
  velunor::session::Command::Inbox, velunor::session::Command::OutOfTime, velunor::session::Command::Shutdown, \
      velunor::session::Command::MarkMutation, velunor::session::Command::MicrophoneChoiceChanged,             \
      velunor::session::Command::DismissRecovery, velunor::session::Command::RecoveryCopied,                   \
      velunor::session::Command::ApplicationPolicyChanged, velunor::session::Command::Disrupted,               \
      velunor::session::Command::PreferencesChanged, velunor::session::Command::EvidenceRead,                  \
      velunor::session::Command::AttemptStep, velunor::session::Command::ExecutorReady,                        \
      velunor::session::Command::Executed, velunor::session::Command::ResultSent,                              \
      velunor::session::Command::ExecutionDone, velunor::session::Command::SwitchTemplate,                     \
      velunor::session::Command::UseHeardInstead, velunor::session::Command::Switched,                         \
      velunor::session::Command::LearningAsked, velunor::session::Command::AnswerLearning,                     \
      velunor::session::Command::PracticeStarted, velunor::session::Command::PracticeStopped
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE_ASSIGNMENT(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES                                                                                  \
  velunor::session::DictationFailure::Offline, velunor::session::DictationMicrophoneFailure,           \
      velunor::session::DictationFailure::NotPermitted, velunor::session::DictationFailure::SignedOut, \
      velunor::session::DictationFailure::UpdateRequired, velunor::session::DictationFailure::TooLong, \
      velunor::session::DictationServiceRefusal, velunor::session::DictationAccessLimit,               \
      velunor::session::DictationFailure::OutcomeUnknown, velunor::session::DictationFailure::Internal
template struct velunor::protocol::OneOf<VELUNOR_CASES>;
#undef VELUNOR_CASES

#define VELUNOR_CASES                                                                            \
  velunor::session::DictationPhase::Idle, velunor::session::DictationPhase::Refused,             \
      velunor::session::DictationPhase::Listening, velunor::session::DictationPhase::Writing,    \
      velunor::session::DictationPhase::Previewing, velunor::session::DictationPhase::Executing, \
      velunor::session::DictationPhase::Completed, velunor::session::DictationPhase::Cancelled,  \
      velunor::session::DictationPhase::Failed
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY_ASSIGNMENT(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE_ASSIGNMENT(VELUNOR_CASES);
VELUNOR_ONE_OF_COMPARISON(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES                                                                       \
  velunor::session::InboxEvent::HoldBegan, velunor::session::InboxEvent::HoldEnded,         \
      velunor::session::InboxEvent::HoldCancelled, velunor::session::InboxEvent::Cancel,    \
      velunor::session::InboxEvent::EscapePressed, velunor::session::InboxEvent::OutOfTime, \
      velunor::session::InboxEvent::RegistrationChanged
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES                                                                                                 \
  velunor::session::Step::Opened, velunor::session::Step::AccountRead, velunor::session::Step::Started,               \
      velunor::session::Step::Event, velunor::session::Step::EventsFailed, velunor::session::Step::EventsEnded,       \
      velunor::session::Step::UplinkStarted, velunor::session::Step::CaptureFinished,                                 \
      velunor::session::Step::AudioEnded, velunor::session::Step::UplinkEnded, velunor::session::Step::WatchdogFired, \
      velunor::session::Step::FocusChanged
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES                                                                                      \
  velunor::session::keyboard::detail::Input::Start, velunor::session::keyboard::detail::Input::Push,       \
      velunor::session::keyboard::detail::Input::Stop, velunor::session::keyboard::detail::Input::Settle,  \
      velunor::session::keyboard::detail::Input::Note, velunor::session::keyboard::detail::Input::Close,   \
      velunor::session::keyboard::detail::Input::Opened, velunor::session::keyboard::detail::Input::Event, \
      velunor::session::keyboard::detail::Input::FirstFrame, velunor::session::keyboard::detail::Input::Timer
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES                                                                                              \
  velunor::session::ports::SessionEvent::Phase, velunor::session::ports::SessionEvent::Recovery,                   \
      velunor::session::ports::SessionEvent::LastHeard, velunor::session::ports::SessionEvent::Template,           \
      velunor::session::ports::SessionEvent::TemplateLearning, velunor::session::ports::SessionEvent::Busy,        \
      velunor::session::ports::SessionEvent::ReauthenticationRequired,                                             \
      velunor::session::ports::SessionEvent::EnrollmentRequired,                                                   \
      velunor::session::ports::SessionEvent::AccountDeletionPending, velunor::session::ports::SessionEvent::Level, \
      velunor::session::ports::SessionEvent::Started, velunor::session::ports::SessionEvent::HoldConfirmed,        \
      velunor::session::ports::SessionEvent::Summary, velunor::session::ports::SessionEvent::Latency,              \
      velunor::session::ports::SessionEvent::SessionStarted, velunor::session::ports::SessionEvent::AttemptEnd,    \
      velunor::session::ports::SessionEvent::Progress, velunor::session::ports::SessionEvent::AnswerLate
VELUNOR_ONE_OF_DEFAULT(VELUNOR_CASES);
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY_ASSIGNMENT(VELUNOR_CASES);
VELUNOR_ONE_OF_COMPARISON(VELUNOR_CASES);
#undef VELUNOR_CASES
