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

namespace account = velunor::features::account;
namespace bar = velunor::features::bar;
namespace dictionary = velunor::features::dictionary;
namespace keyboard = velunor::features::keyboard;
namespace microphone = velunor::features::microphone;
namespace problem_report = velunor::features::problem_report;
namespace service = velunor::features::service;
namespace snippets = velunor::features::snippets;
namespace templates = velunor::features::templates;
namespace lists = velunor::features::lists;
namespace client = velunor::client;

VELUNOR_ONE_OF_VALUE(account::AccountEffect::ReadPermissions, account::AccountEffect::Bootstrap,
                     account::AccountEffect::CancelBootstrap, account::AccountEffect::ReadEmail,
                     account::AccountEffect::Navigate, account::AccountEffect::OpenManageAccount,
                     account::AccountEffect::Notify);

#define VELUNOR_CASES                                                                                                 \
  bar::BarDrawn::Hidden, bar::BarDrawn::Dormant, bar::BarDrawn::Listening, bar::BarDrawn::Writing,                    \
      bar::BarDrawn::Previewing, bar::BarDrawn::Failure, bar::BarDrawn::Refusal, bar::BarDrawn::ClipboardNotRestored, \
      bar::BarDrawn::Unsupported, bar::BarDrawn::ReplacementRefused, bar::BarDrawn::ReplacementFailure,               \
      bar::BarDrawn::ReplaceHint, bar::BarDrawn::TemplateFrame, bar::BarDrawn::TemplateNoteFrame
VELUNOR_ONE_OF_VALUE(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE_ASSIGNMENT(VELUNOR_CASES);
#undef VELUNOR_CASES

VELUNOR_ONE_OF_VALUE(bar::BarEffect::Expire, bar::BarEffect::CancelExpiry, bar::BarEffect::Play,
                     bar::BarEffect::Navigate, bar::BarEffect::OpenPane, bar::BarEffect::CopyRecovery,
                     bar::BarEffect::DismissRecovery, bar::BarEffect::AttemptEnded, bar::BarEffect::SwitchTemplate,
                     bar::BarEffect::CopyAlternative, bar::BarEffect::AnswerLearning);

VELUNOR_ONE_OF_VALUE(bar::BarInput::Phase, bar::BarInput::Started, bar::BarInput::Summary, bar::BarInput::Recovery,
                     bar::BarInput::Clipboard, bar::BarInput::Ended, bar::BarInput::Intent, bar::BarInput::Expired,
                     bar::BarInput::RecoveryCopied, bar::BarInput::TemplateChanged, bar::BarInput::HoldConfirmed,
                     bar::BarInput::Switched, bar::BarInput::AlternativeCopied, bar::BarInput::AnswerLate);

template struct velunor::protocol::OneOf<
    dictionary::DictionaryEditorPhase::Editing, dictionary::DictionaryEditorPhase::Saving,
    dictionary::DictionaryEditorPhase::Duplicate, dictionary::DictionaryEditorPhase::SnippetTrigger,
    dictionary::DictionaryEditorPhase::Full, dictionary::DictionaryEditorPhase::Removed,
    dictionary::DictionaryEditorPhase::Unresolved, dictionary::DictionaryEditorPhase::Failed>;

VELUNOR_ONE_OF_VALUE(dictionary::DictionaryEffect::Call, lists::DelaySearch, lists::CancelRead,
                     lists::CancelSearchDelay, lists::CancelCount, lists::Navigate, lists::OpenAccountPage);

VELUNOR_ONE_OF_MOVABLE(dictionary::DictionaryInput::Intent, lists::SignOut, lists::SearchSettled,
                       lists::Listed<client::dictionary::DictionaryListing>, lists::CountRead,
                       dictionary::DictionaryInput::Created, dictionary::DictionaryInput::Renamed,
                       dictionary::DictionaryInput::LookedUp, dictionary::DictionaryInput::Deleted);

#define VELUNOR_CASES                                                                                  \
  keyboard::KeyboardEffect::Bar, keyboard::KeyboardEffect::Began, keyboard::KeyboardEffect::HoldBegan, \
      keyboard::KeyboardEffect::HoldEnded, keyboard::KeyboardEffect::HoldCancelled,                    \
      keyboard::KeyboardEffect::StartTimer, keyboard::KeyboardEffect::CountDictation
VELUNOR_ONE_OF_VALUE(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE_ASSIGNMENT(VELUNOR_CASES);
#undef VELUNOR_CASES

VELUNOR_ONE_OF_COPYABLE(keyboard::KeyboardInput::Bar, keyboard::KeyboardInput::Facts,
                        keyboard::KeyboardInput::TimerFired, keyboard::KeyboardInput::HomeDown,
                        keyboard::KeyboardInput::HomeUp, keyboard::KeyboardInput::HomeCancel,
                        keyboard::KeyboardInput::HomeLeft);

template struct velunor::protocol::OneOf<
    microphone::MicrophoneInputsEffect::StartObserving, microphone::MicrophoneInputsEffect::StopObserving,
    microphone::MicrophoneInputsEffect::Choose, microphone::MicrophoneInputsEffect::List,
    microphone::MicrophoneInputsEffect::StartMeter, microphone::MicrophoneInputsEffect::StopMeter,
    microphone::MicrophoneInputsEffect::Gate, microphone::MicrophoneInputsEffect::ChoiceChanged,
    microphone::MicrophoneInputsEffect::OpenSettings>;

VELUNOR_ONE_OF_VALUE(problem_report::ProblemReportEffect::CheckIdentity, problem_report::ProblemReportEffect::Prepare,
                     problem_report::ProblemReportEffect::Submit, problem_report::ProblemReportEffect::CancelTask,
                     problem_report::ProblemReportEffect::Navigate,
                     problem_report::ProblemReportEffect::ClearDiagnostics,
                     problem_report::ProblemReportEffect::Notify);

VELUNOR_ONE_OF_VALUE(service::ServiceInput::Failed, service::ServiceInput::Intent, service::ServiceInput::Notice,
                     service::ServiceInput::NoticeCleared, service::ServiceInput::Event,
                     service::ServiceInput::EnrolmentCleared, service::ServiceInput::UpdateRequired,
                     service::ServiceInput::Registration, service::ServiceInput::SignedOut,
                     service::ServiceInput::Email);

#define VELUNOR_CASES                                                                                           \
  snippets::SnippetPhase::Editing, snippets::SnippetPhase::Saving, snippets::SnippetPhase::Duplicate,           \
      snippets::SnippetPhase::InDictionary, snippets::SnippetPhase::TemplateName, snippets::SnippetPhase::Full, \
      snippets::SnippetPhase::Removed, snippets::SnippetPhase::Unresolved, snippets::SnippetPhase::Failed
VELUNOR_ONE_OF_VALUE(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE_ASSIGNMENT(VELUNOR_CASES);
#undef VELUNOR_CASES

VELUNOR_ONE_OF_VALUE(snippets::SnippetsEffect::Call, lists::DelaySearch, lists::CancelRead, lists::CancelSearchDelay,
                     lists::CancelCount, lists::Navigate, lists::OpenAccountPage);

VELUNOR_ONE_OF_MOVABLE(snippets::SnippetsInput::Intent, lists::SignOut, snippets::SnippetsInput::Offered,
                       lists::SearchSettled, lists::Listed<client::snippets::SnippetListing>, lists::CountRead,
                       snippets::SnippetsInput::Created, snippets::SnippetsInput::Updated,
                       snippets::SnippetsInput::LookedUp, snippets::SnippetsInput::Deleted);

VELUNOR_ONE_OF_MOVABLE(templates::TemplatesEffect::Call, lists::CancelRead, templates::TemplatesEffect::ChooseApp,
                       templates::TemplatesEffect::ResolveNames, lists::Navigate, lists::OpenAccountPage,
                       templates::TemplatesEffect::TryVoice);

VELUNOR_ONE_OF_MOVABLE(templates::TemplatesInput::Intent, lists::SignOut, templates::TemplatesInput::LibraryRead,
                       templates::TemplatesInput::SaveAnswered, templates::TemplatesInput::ExampleRead,
                       templates::TemplatesInput::ProfessionRead, templates::TemplatesInput::AppChosen,
                       templates::TemplatesInput::NamesFound);

#define VELUNOR_CASES                                                                                                \
  templates::TemplatesNotice::Status, templates::TemplatesNotice::TooManyRequests, templates::TemplatesNotice::Busy, \
      templates::TemplatesNotice::SaveFailed, templates::TemplatesNotice::ChangedElsewhere,                          \
      templates::TemplatesNotice::Full, templates::TemplatesNotice::NameMissing,                                     \
      templates::TemplatesNotice::NameTooLong, templates::TemplatesNotice::NameTaken,                                \
      templates::TemplatesNotice::HeadingTooLong, templates::TemplatesNotice::LineTooLong,                           \
      templates::TemplatesNotice::LayoutUnreadable, templates::TemplatesNotice::AppMoved,                            \
      templates::TemplatesNotice::DeletedElsewhere, templates::TemplatesNotice::AppUnsupported
VELUNOR_ONE_OF_VALUE(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE_ASSIGNMENT(VELUNOR_CASES);
#undef VELUNOR_CASES
