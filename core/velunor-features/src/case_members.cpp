// The members of this library's case types that its programs use, compiled
// here once; a unit of its own (see velunor/protocol/one_of_members.hpp).
#include "velunor/features/account/model.hpp"
#include "velunor/features/bar/bar_drawn.hpp"
#include "velunor/features/bar/bar_effect.hpp"
#include "velunor/features/bar/bar_input.hpp"
#include "velunor/features/dictionary/dictionary_input.hpp"
#include "velunor/features/dictionary/dictionary_model.hpp"
#include "velunor/features/keyboard/keyboard_model.hpp"
#include "velunor/features/microphone/microphone_inputs_input.hpp"
#include "velunor/features/problem_report/model.hpp"
#include "velunor/features/service/service_model.hpp"
#include "velunor/features/snippets/snippets_input.hpp"
#include "velunor/features/snippets/snippets_model.hpp"
#include "velunor/features/templates/templates_input.hpp"
#include "velunor/protocol/one_of_members.hpp"

#define VELUNOR_CASES                                                                                               \
  velunor::features::account::AccountEffect::ReadPermissions, velunor::features::account::AccountEffect::Bootstrap, \
      velunor::features::account::AccountEffect::CancelBootstrap,                                                   \
      velunor::features::account::AccountEffect::ReadEmail, velunor::features::account::AccountEffect::Navigate,    \
      velunor::features::account::AccountEffect::OpenManageAccount, velunor::features::account::AccountEffect::Notify
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
VELUNOR_ONE_OF_COMPARISON(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES                                                                                      \
  velunor::features::bar::BarDrawn::Hidden, velunor::features::bar::BarDrawn::Dormant,                     \
      velunor::features::bar::BarDrawn::Listening, velunor::features::bar::BarDrawn::Writing,              \
      velunor::features::bar::BarDrawn::Previewing, velunor::features::bar::BarDrawn::Failure,             \
      velunor::features::bar::BarDrawn::Refusal, velunor::features::bar::BarDrawn::ClipboardNotRestored,   \
      velunor::features::bar::BarDrawn::Unsupported, velunor::features::bar::BarDrawn::ReplacementRefused, \
      velunor::features::bar::BarDrawn::ReplacementFailure, velunor::features::bar::BarDrawn::ReplaceHint, \
      velunor::features::bar::BarDrawn::TemplateFrame, velunor::features::bar::BarDrawn::TemplateNoteFrame
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE_ASSIGNMENT(VELUNOR_CASES);
VELUNOR_ONE_OF_COMPARISON(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES                                                                                        \
  velunor::features::bar::BarEffect::Expire, velunor::features::bar::BarEffect::CancelExpiry,                \
      velunor::features::bar::BarEffect::Play, velunor::features::bar::BarEffect::Navigate,                  \
      velunor::features::bar::BarEffect::OpenPane, velunor::features::bar::BarEffect::CopyRecovery,          \
      velunor::features::bar::BarEffect::DismissRecovery, velunor::features::bar::BarEffect::AttemptEnded,   \
      velunor::features::bar::BarEffect::SwitchTemplate, velunor::features::bar::BarEffect::CopyAlternative, \
      velunor::features::bar::BarEffect::AnswerLearning
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
VELUNOR_ONE_OF_COMPARISON(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES                                                                                      \
  velunor::features::bar::BarInput::Phase, velunor::features::bar::BarInput::Started,                      \
      velunor::features::bar::BarInput::Summary, velunor::features::bar::BarInput::Recovery,               \
      velunor::features::bar::BarInput::Clipboard, velunor::features::bar::BarInput::Ended,                \
      velunor::features::bar::BarInput::Intent, velunor::features::bar::BarInput::Expired,                 \
      velunor::features::bar::BarInput::RecoveryCopied, velunor::features::bar::BarInput::TemplateChanged, \
      velunor::features::bar::BarInput::HoldConfirmed, velunor::features::bar::BarInput::Switched,         \
      velunor::features::bar::BarInput::AlternativeCopied, velunor::features::bar::BarInput::AnswerLate
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
VELUNOR_ONE_OF_COMPARISON(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES                                                       \
  velunor::features::dictionary::DictionaryEditorPhase::Editing,            \
      velunor::features::dictionary::DictionaryEditorPhase::Saving,         \
      velunor::features::dictionary::DictionaryEditorPhase::Duplicate,      \
      velunor::features::dictionary::DictionaryEditorPhase::SnippetTrigger, \
      velunor::features::dictionary::DictionaryEditorPhase::Full,           \
      velunor::features::dictionary::DictionaryEditorPhase::Removed,        \
      velunor::features::dictionary::DictionaryEditorPhase::Unresolved,     \
      velunor::features::dictionary::DictionaryEditorPhase::Failed
template struct velunor::protocol::OneOf<VELUNOR_CASES>;
#undef VELUNOR_CASES

#define VELUNOR_CASES                                                                           \
  velunor::features::dictionary::DictionaryEffect::Call, velunor::features::lists::DelaySearch, \
      velunor::features::lists::CancelRead, velunor::features::lists::CancelSearchDelay,        \
      velunor::features::lists::CancelCount, velunor::features::lists::Navigate,                \
      velunor::features::lists::OpenAccountPage
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
VELUNOR_ONE_OF_COMPARISON(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES                                                                               \
  velunor::features::dictionary::DictionaryInput::Intent, velunor::features::lists::SignOut,        \
      velunor::features::lists::SearchSettled,                                                      \
      velunor::features::lists::Listed<velunor::client::dictionary::DictionaryListing>,             \
      velunor::features::lists::CountRead, velunor::features::dictionary::DictionaryInput::Created, \
      velunor::features::dictionary::DictionaryInput::Renamed,                                      \
      velunor::features::dictionary::DictionaryInput::LookedUp,                                     \
      velunor::features::dictionary::DictionaryInput::Deleted
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES                                                                                                 \
  velunor::features::keyboard::KeyboardEffect::Bar, velunor::features::keyboard::KeyboardEffect::Began,               \
      velunor::features::keyboard::KeyboardEffect::HoldBegan, velunor::features::keyboard::KeyboardEffect::HoldEnded, \
      velunor::features::keyboard::KeyboardEffect::HoldCancelled,                                                     \
      velunor::features::keyboard::KeyboardEffect::StartTimer,                                                        \
      velunor::features::keyboard::KeyboardEffect::CountDictation
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE_ASSIGNMENT(VELUNOR_CASES);
VELUNOR_ONE_OF_COMPARISON(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES                                                                                               \
  velunor::features::keyboard::KeyboardInput::Bar, velunor::features::keyboard::KeyboardInput::Facts,               \
      velunor::features::keyboard::KeyboardInput::TimerFired, velunor::features::keyboard::KeyboardInput::HomeDown, \
      velunor::features::keyboard::KeyboardInput::HomeUp, velunor::features::keyboard::KeyboardInput::HomeCancel,   \
      velunor::features::keyboard::KeyboardInput::HomeLeft
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES                                                       \
  velunor::features::microphone::MicrophoneInputsEffect::StartObserving,    \
      velunor::features::microphone::MicrophoneInputsEffect::StopObserving, \
      velunor::features::microphone::MicrophoneInputsEffect::Choose,        \
      velunor::features::microphone::MicrophoneInputsEffect::List,          \
      velunor::features::microphone::MicrophoneInputsEffect::StartMeter,    \
      velunor::features::microphone::MicrophoneInputsEffect::StopMeter,     \
      velunor::features::microphone::MicrophoneInputsEffect::Gate,          \
      velunor::features::microphone::MicrophoneInputsEffect::ChoiceChanged, \
      velunor::features::microphone::MicrophoneInputsEffect::OpenSettings
template struct velunor::protocol::OneOf<VELUNOR_CASES>;
#undef VELUNOR_CASES

#define VELUNOR_CASES                                                           \
  velunor::features::problem_report::ProblemReportEffect::CheckIdentity,        \
      velunor::features::problem_report::ProblemReportEffect::Prepare,          \
      velunor::features::problem_report::ProblemReportEffect::Submit,           \
      velunor::features::problem_report::ProblemReportEffect::CancelTask,       \
      velunor::features::problem_report::ProblemReportEffect::Navigate,         \
      velunor::features::problem_report::ProblemReportEffect::ClearDiagnostics, \
      velunor::features::problem_report::ProblemReportEffect::Notify
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
VELUNOR_ONE_OF_COMPARISON(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES                                                                                              \
  velunor::features::service::ServiceInput::Failed, velunor::features::service::ServiceInput::Intent,              \
      velunor::features::service::ServiceInput::Notice, velunor::features::service::ServiceInput::NoticeCleared,   \
      velunor::features::service::ServiceInput::Event, velunor::features::service::ServiceInput::EnrolmentCleared, \
      velunor::features::service::ServiceInput::UpdateRequired,                                                    \
      velunor::features::service::ServiceInput::Registration, velunor::features::service::ServiceInput::SignedOut, \
      velunor::features::service::ServiceInput::Email
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
VELUNOR_ONE_OF_COMPARISON(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES                                                                                                \
  velunor::features::snippets::SnippetPhase::Editing, velunor::features::snippets::SnippetPhase::Saving,             \
      velunor::features::snippets::SnippetPhase::Duplicate, velunor::features::snippets::SnippetPhase::InDictionary, \
      velunor::features::snippets::SnippetPhase::TemplateName, velunor::features::snippets::SnippetPhase::Full,      \
      velunor::features::snippets::SnippetPhase::Removed, velunor::features::snippets::SnippetPhase::Unresolved,     \
      velunor::features::snippets::SnippetPhase::Failed
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE_ASSIGNMENT(VELUNOR_CASES);
VELUNOR_ONE_OF_COMPARISON(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES                                                                       \
  velunor::features::snippets::SnippetsEffect::Call, velunor::features::lists::DelaySearch, \
      velunor::features::lists::CancelRead, velunor::features::lists::CancelSearchDelay,    \
      velunor::features::lists::CancelCount, velunor::features::lists::Navigate,            \
      velunor::features::lists::OpenAccountPage
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
VELUNOR_ONE_OF_COMPARISON(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES                                                                                            \
  velunor::features::snippets::SnippetsInput::Intent, velunor::features::lists::SignOut,                         \
      velunor::features::snippets::SnippetsInput::Offered, velunor::features::lists::SearchSettled,              \
      velunor::features::lists::Listed<velunor::client::snippets::SnippetListing>,                               \
      velunor::features::lists::CountRead, velunor::features::snippets::SnippetsInput::Created,                  \
      velunor::features::snippets::SnippetsInput::Updated, velunor::features::snippets::SnippetsInput::LookedUp, \
      velunor::features::snippets::SnippetsInput::Deleted
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES                                                                                  \
  velunor::features::templates::TemplatesEffect::Call, velunor::features::lists::CancelRead,           \
      velunor::features::templates::TemplatesEffect::ChooseApp,                                        \
      velunor::features::templates::TemplatesEffect::ResolveNames, velunor::features::lists::Navigate, \
      velunor::features::lists::OpenAccountPage, velunor::features::templates::TemplatesEffect::TryVoice
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES                                                                      \
  velunor::features::templates::TemplatesInput::Intent, velunor::features::lists::SignOut, \
      velunor::features::templates::TemplatesInput::LibraryRead,                           \
      velunor::features::templates::TemplatesInput::SaveAnswered,                          \
      velunor::features::templates::TemplatesInput::ExampleRead,                           \
      velunor::features::templates::TemplatesInput::ProfessionRead,                        \
      velunor::features::templates::TemplatesInput::AppChosen,                             \
      velunor::features::templates::TemplatesInput::NamesFound
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES                                                                                                  \
  velunor::features::templates::TemplatesNotice::Status,                                                               \
      velunor::features::templates::TemplatesNotice::TooManyRequests,                                                  \
      velunor::features::templates::TemplatesNotice::Busy, velunor::features::templates::TemplatesNotice::SaveFailed,  \
      velunor::features::templates::TemplatesNotice::ChangedElsewhere,                                                 \
      velunor::features::templates::TemplatesNotice::Full, velunor::features::templates::TemplatesNotice::NameMissing, \
      velunor::features::templates::TemplatesNotice::NameTooLong,                                                      \
      velunor::features::templates::TemplatesNotice::NameTaken,                                                        \
      velunor::features::templates::TemplatesNotice::HeadingTooLong,                                                   \
      velunor::features::templates::TemplatesNotice::LineTooLong,                                                      \
      velunor::features::templates::TemplatesNotice::LayoutUnreadable,                                                 \
      velunor::features::templates::TemplatesNotice::AppMoved,                                                         \
      velunor::features::templates::TemplatesNotice::DeletedElsewhere,                                                 \
      velunor::features::templates::TemplatesNotice::AppUnsupported
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE_ASSIGNMENT(VELUNOR_CASES);
VELUNOR_ONE_OF_COMPARISON(VELUNOR_CASES);
#undef VELUNOR_CASES
