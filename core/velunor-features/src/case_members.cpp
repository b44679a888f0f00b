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
#include "velunor/features/settings/model/settings_effect.hpp"
#include "velunor/features/settings/model/settings_input.hpp"
#include "velunor/features/setup/effect.hpp"
#include "velunor/features/setup/flow.hpp"
#include "velunor/features/snippets/snippets_input.hpp"
#include "velunor/features/snippets/snippets_model.hpp"
#include "velunor/features/templates/templates_input.hpp"
#include "velunor/protocol/one_of_members.hpp"

#define VELUNOR_CASES \
    velunor::features::account::AccountEffect::ReadPermissions,\
    velunor::features::account::AccountEffect::Bootstrap,\
    velunor::features::account::AccountEffect::CancelBootstrap,\
    velunor::features::account::AccountEffect::ReadEmail,\
    velunor::features::account::AccountEffect::Navigate,\
    velunor::features::account::AccountEffect::OpenManageAccount,\
    velunor::features::account::AccountEffect::Notify
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
VELUNOR_ONE_OF_COMPARISON(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES \
    velunor::features::bar::BarDrawn::Hidden,\
    velunor::features::bar::BarDrawn::Dormant,\
    velunor::features::bar::BarDrawn::Listening,\
    velunor::features::bar::BarDrawn::Writing,\
    velunor::features::bar::BarDrawn::Previewing,\
    velunor::features::bar::BarDrawn::Failure,\
    velunor::features::bar::BarDrawn::Refusal,\
    velunor::features::bar::BarDrawn::ClipboardNotRestored,\
    velunor::features::bar::BarDrawn::Unsupported,\
    velunor::features::bar::BarDrawn::ReplacementRefused,\
    velunor::features::bar::BarDrawn::ReplacementFailure,\
    velunor::features::bar::BarDrawn::ReplaceHint,\
    velunor::features::bar::BarDrawn::TemplateFrame,\
    velunor::features::bar::BarDrawn::TemplateNoteFrame
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE_ASSIGNMENT(VELUNOR_CASES);
VELUNOR_ONE_OF_COMPARISON(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES \
    velunor::features::bar::BarEffect::Expire,\
    velunor::features::bar::BarEffect::CancelExpiry,\
    velunor::features::bar::BarEffect::Play,\
    velunor::features::bar::BarEffect::Navigate,\
    velunor::features::bar::BarEffect::OpenPane,\
    velunor::features::bar::BarEffect::CopyRecovery,\
    velunor::features::bar::BarEffect::DismissRecovery,\
    velunor::features::bar::BarEffect::AttemptEnded,\
    velunor::features::bar::BarEffect::SwitchTemplate,\
    velunor::features::bar::BarEffect::CopyAlternative,\
    velunor::features::bar::BarEffect::AnswerLearning
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
VELUNOR_ONE_OF_COMPARISON(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES \
    velunor::features::bar::BarInput::Phase,\
    velunor::features::bar::BarInput::Started,\
    velunor::features::bar::BarInput::Summary,\
    velunor::features::bar::BarInput::Recovery,\
    velunor::features::bar::BarInput::Clipboard,\
    velunor::features::bar::BarInput::Ended,\
    velunor::features::bar::BarInput::Intent,\
    velunor::features::bar::BarInput::Expired,\
    velunor::features::bar::BarInput::RecoveryCopied,\
    velunor::features::bar::BarInput::TemplateChanged,\
    velunor::features::bar::BarInput::HoldConfirmed,\
    velunor::features::bar::BarInput::Switched,\
    velunor::features::bar::BarInput::AlternativeCopied
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
VELUNOR_ONE_OF_COMPARISON(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES \
    velunor::features::dictionary::DictionaryEditorPhase::Editing,\
    velunor::features::dictionary::DictionaryEditorPhase::Saving,\
    velunor::features::dictionary::DictionaryEditorPhase::Duplicate,\
    velunor::features::dictionary::DictionaryEditorPhase::SnippetTrigger,\
    velunor::features::dictionary::DictionaryEditorPhase::Full,\
    velunor::features::dictionary::DictionaryEditorPhase::Removed,\
    velunor::features::dictionary::DictionaryEditorPhase::Unresolved,\
    velunor::features::dictionary::DictionaryEditorPhase::Failed
template struct velunor::protocol::OneOf<VELUNOR_CASES>;
#undef VELUNOR_CASES

#define VELUNOR_CASES \
    velunor::features::dictionary::DictionaryEffect::Call,\
    velunor::features::lists::DelaySearch,\
    velunor::features::lists::CancelRead,\
    velunor::features::lists::CancelSearchDelay,\
    velunor::features::lists::CancelCount,\
    velunor::features::lists::Navigate,\
    velunor::features::lists::OpenAccountPage
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
VELUNOR_ONE_OF_COMPARISON(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES \
    velunor::features::dictionary::DictionaryInput::Intent,\
    velunor::features::lists::SignOut,\
    velunor::features::lists::SearchSettled,\
    velunor::features::lists::Listed<velunor::client::dictionary::DictionaryListing>,\
    velunor::features::lists::CountRead,\
    velunor::features::dictionary::DictionaryInput::Created,\
    velunor::features::dictionary::DictionaryInput::Renamed,\
    velunor::features::dictionary::DictionaryInput::LookedUp,\
    velunor::features::dictionary::DictionaryInput::Deleted
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES \
    velunor::features::keyboard::KeyboardEffect::Bar,\
    velunor::features::keyboard::KeyboardEffect::Began,\
    velunor::features::keyboard::KeyboardEffect::HoldBegan,\
    velunor::features::keyboard::KeyboardEffect::HoldEnded,\
    velunor::features::keyboard::KeyboardEffect::HoldCancelled,\
    velunor::features::keyboard::KeyboardEffect::StartTimer,\
    velunor::features::keyboard::KeyboardEffect::CountDictation
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE_ASSIGNMENT(VELUNOR_CASES);
VELUNOR_ONE_OF_COMPARISON(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES \
    velunor::features::keyboard::KeyboardInput::Bar,\
    velunor::features::keyboard::KeyboardInput::Facts,\
    velunor::features::keyboard::KeyboardInput::TimerFired,\
    velunor::features::keyboard::KeyboardInput::HomeDown,\
    velunor::features::keyboard::KeyboardInput::HomeUp,\
    velunor::features::keyboard::KeyboardInput::HomeCancel,\
    velunor::features::keyboard::KeyboardInput::HomeLeft
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES \
    velunor::features::microphone::MicrophoneInputsEffect::StartObserving,\
    velunor::features::microphone::MicrophoneInputsEffect::StopObserving,\
    velunor::features::microphone::MicrophoneInputsEffect::Choose,\
    velunor::features::microphone::MicrophoneInputsEffect::List,\
    velunor::features::microphone::MicrophoneInputsEffect::StartMeter,\
    velunor::features::microphone::MicrophoneInputsEffect::StopMeter,\
    velunor::features::microphone::MicrophoneInputsEffect::Gate,\
    velunor::features::microphone::MicrophoneInputsEffect::ChoiceChanged,\
    velunor::features::microphone::MicrophoneInputsEffect::OpenSettings
template struct velunor::protocol::OneOf<VELUNOR_CASES>;
#undef VELUNOR_CASES

#define VELUNOR_CASES \
    velunor::features::problem_report::ProblemReportEffect::CheckIdentity,\
    velunor::features::problem_report::ProblemReportEffect::Prepare,\
    velunor::features::problem_report::ProblemReportEffect::Submit,\
    velunor::features::problem_report::ProblemReportEffect::CancelTask,\
    velunor::features::problem_report::ProblemReportEffect::Navigate,\
    velunor::features::problem_report::ProblemReportEffect::ClearDiagnostics,\
    velunor::features::problem_report::ProblemReportEffect::Notify
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
VELUNOR_ONE_OF_COMPARISON(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES \
    velunor::features::service::ServiceInput::Failed,\
    velunor::features::service::ServiceInput::Intent,\
    velunor::features::service::ServiceInput::Notice,\
    velunor::features::service::ServiceInput::NoticeCleared,\
    velunor::features::service::ServiceInput::Event,\
    velunor::features::service::ServiceInput::EnrolmentCleared,\
    velunor::features::service::ServiceInput::UpdateRequired,\
    velunor::features::service::ServiceInput::Registration,\
    velunor::features::service::ServiceInput::SignedOut,\
    velunor::features::service::ServiceInput::Email
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
VELUNOR_ONE_OF_COMPARISON(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES \
    velunor::features::settings::engine::AccountCall,\
    velunor::features::settings::engine::LocaleCall,\
    velunor::features::settings::model::SettingsEffect::ReadAppNames,\
    velunor::features::settings::model::SettingsEffect::ReadLocal,\
    velunor::features::settings::model::SettingsEffect::WriteLocal,\
    velunor::features::settings::model::SettingsEffect::BarChanged,\
    velunor::features::settings::model::SettingsEffect::ReadLogin,\
    velunor::features::settings::model::SettingsEffect::SetLogin,\
    velunor::features::settings::model::SettingsEffect::OpenLoginItems,\
    velunor::features::settings::model::SettingsEffect::ReadRegistration,\
    velunor::features::settings::model::SettingsEffect::RefreshRegistration,\
    velunor::features::settings::model::SettingsEffect::RetryRegistration,\
    velunor::features::settings::model::SettingsEffect::PauseForRecording,\
    velunor::features::settings::model::SettingsEffect::OpenPlatformSettings,\
    velunor::features::settings::model::SettingsEffect::ReadAutomaticInstalls,\
    velunor::features::settings::model::SettingsEffect::SetAutomaticInstalls,\
    velunor::features::settings::model::SettingsEffect::CheckForUpdate,\
    velunor::features::settings::model::SettingsEffect::InstallUpdate,\
    velunor::features::settings::model::SettingsEffect::MoveToApplications,\
    velunor::features::settings::model::SettingsEffect::OpenRecordingSheet,\
    velunor::features::settings::model::SettingsEffect::CloseRecordingSheet,\
    velunor::features::settings::model::SettingsEffect::MicrophoneListIntent,\
    velunor::features::settings::model::SettingsEffect::ReliabilityChanged,\
    velunor::features::settings::model::SettingsEffect::ChooseApp,\
    velunor::features::settings::model::SettingsEffect::OpenSetup,\
    velunor::features::settings::model::SettingsEffect::OpenLink,\
    velunor::features::settings::model::SettingsEffect::Navigate
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
VELUNOR_ONE_OF_COMPARISON(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES \
    velunor::features::settings::model::SettingsInput::Intent,\
    velunor::features::settings::model::SettingsInput::StampedIntent,\
    velunor::features::settings::model::SettingsInput::SignedOut,\
    velunor::features::settings::model::SettingsInput::AccountRead,\
    velunor::features::settings::model::SettingsInput::AccountWritten,\
    velunor::features::settings::model::SettingsInput::AppNamesRead,\
    velunor::features::settings::model::SettingsInput::LocaleRead,\
    velunor::features::settings::model::SettingsInput::LocaleWritten,\
    velunor::features::settings::model::SettingsInput::Local,\
    velunor::features::settings::model::SettingsInput::LoginRead,\
    velunor::features::settings::model::SettingsInput::Registration,\
    velunor::features::settings::model::SettingsInput::RegistrationAfterRecording,\
    velunor::features::settings::model::SettingsInput::PlatformSettingsOpened,\
    velunor::features::settings::model::SettingsInput::UpdaterStateChanged,\
    velunor::features::settings::model::SettingsInput::AutomaticInstalls,\
    velunor::features::settings::model::SettingsInput::ChosenApp,\
    velunor::features::settings::model::SettingsInput::Moved,\
    velunor::features::settings::model::SettingsInput::Recorded,\
    velunor::features::settings::model::SettingsInput::RecordingFinished
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES \
    velunor::features::setup::effect::SetupEffect::Read,\
    velunor::features::setup::effect::SetupEffect::CheckIdentity,\
    velunor::features::setup::effect::SetupEffect::BrowserSignIn,\
    velunor::features::setup::effect::SetupEffect::StartEmailCode,\
    velunor::features::setup::effect::SetupEffect::VerifyEmailCode,\
    velunor::features::setup::effect::SetupEffect::ResendEmailCode,\
    velunor::features::setup::effect::SetupEffect::SignOut,\
    velunor::features::setup::effect::SetupEffect::CheckDevice,\
    velunor::features::setup::effect::SetupEffect::ApproveDevice,\
    velunor::features::setup::effect::SetupEffect::OpenPrivacyNotice,\
    velunor::features::setup::effect::SetupEffect::OpenTerms,\
    velunor::features::setup::effect::SetupEffect::OpenManageAccount,\
    velunor::features::setup::effect::SetupEffect::AdoptAccount,\
    velunor::features::setup::effect::SetupEffect::WriteLocal,\
    velunor::features::setup::effect::SetupEffect::HotkeySession,\
    velunor::features::setup::effect::SetupEffect::PauseHotkey,\
    velunor::features::setup::effect::SetupEffect::RefreshHotkey,\
    velunor::features::setup::effect::SetupEffect::RetryHotkey,\
    velunor::features::setup::effect::SetupEffect::RequestMicrophone,\
    velunor::features::setup::effect::SetupEffect::OpenMicrophoneSettings,\
    velunor::features::setup::effect::SetupEffect::SendRowsIntent,\
    velunor::features::setup::effect::SetupEffect::RequestTrust,\
    velunor::features::setup::effect::SetupEffect::ObserveActivations,\
    velunor::features::setup::effect::SetupEffect::StartKeys,\
    velunor::features::setup::effect::SetupEffect::SelectKey,\
    velunor::features::setup::effect::SetupEffect::StopKeys,\
    velunor::features::setup::effect::SetupEffect::OpenShortcutSettings,\
    velunor::features::setup::effect::SetupEffect::OpenKeyboardSettings,\
    velunor::features::setup::effect::SetupEffect::OpenRecording,\
    velunor::features::setup::effect::SetupEffect::CloseRecording,\
    velunor::features::setup::effect::SetupEffect::StartPractice,\
    velunor::features::setup::effect::SetupEffect::StopPractice,\
    velunor::features::setup::effect::SetupEffect::ReadContext,\
    velunor::features::setup::effect::SetupEffect::WriteContext,\
    velunor::features::setup::effect::SetupEffect::ReadProfession,\
    velunor::features::setup::effect::SetupEffect::WriteProfession,\
    velunor::features::setup::effect::SetupEffect::ProfessionDeadline,\
    velunor::features::setup::effect::SetupEffect::ReliabilityChanged,\
    velunor::features::setup::effect::SetupEffect::Signal
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES \
    velunor::features::setup::flow::SetupInput::Intent,\
    velunor::features::setup::flow::SetupInput::Start,\
    velunor::features::setup::flow::SetupInput::Read,\
    velunor::features::setup::flow::SetupInput::Activated,\
    velunor::features::setup::flow::SetupInput::IdentityChecked,\
    velunor::features::setup::flow::SetupInput::ProvidersKnown,\
    velunor::features::setup::flow::SetupInput::SignedIn,\
    velunor::features::setup::flow::SetupInput::CodeSent,\
    velunor::features::setup::flow::SetupInput::CodeResent,\
    velunor::features::setup::flow::SetupInput::SignedOut,\
    velunor::features::setup::flow::SetupInput::DeviceChecked,\
    velunor::features::setup::flow::SetupInput::DeviceApproved,\
    velunor::features::setup::flow::SetupInput::MicrophoneAnswered,\
    velunor::features::setup::flow::SetupInput::MicrophoneSettingsOpened,\
    velunor::features::setup::flow::SetupInput::TrustRequested,\
    velunor::features::setup::flow::SetupInput::AccessibilitySettingsOpened,\
    velunor::features::setup::flow::SetupInput::KeyHeld,\
    velunor::features::setup::flow::SetupInput::ShortcutSettingsOpened,\
    velunor::features::setup::flow::SetupInput::KeyboardSettingsOpened,\
    velunor::features::setup::flow::SetupInput::RecordingFinished,\
    velunor::features::setup::flow::SetupInput::PracticeProgress,\
    velunor::features::setup::flow::SetupInput::ContextRead,\
    velunor::features::setup::flow::SetupInput::ContextWritten,\
    velunor::features::setup::flow::SetupInput::ProfessionRead,\
    velunor::features::setup::flow::SetupInput::ProfessionWritten,\
    velunor::features::setup::flow::SetupInput::ProfessionTimedOut
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES \
    velunor::features::snippets::SnippetPhase::Editing,\
    velunor::features::snippets::SnippetPhase::Saving,\
    velunor::features::snippets::SnippetPhase::Duplicate,\
    velunor::features::snippets::SnippetPhase::InDictionary,\
    velunor::features::snippets::SnippetPhase::TemplateName,\
    velunor::features::snippets::SnippetPhase::Full,\
    velunor::features::snippets::SnippetPhase::Removed,\
    velunor::features::snippets::SnippetPhase::Unresolved,\
    velunor::features::snippets::SnippetPhase::Failed
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE_ASSIGNMENT(VELUNOR_CASES);
VELUNOR_ONE_OF_COMPARISON(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES \
    velunor::features::snippets::SnippetsEffect::Call,\
    velunor::features::lists::DelaySearch,\
    velunor::features::lists::CancelRead,\
    velunor::features::lists::CancelSearchDelay,\
    velunor::features::lists::CancelCount,\
    velunor::features::lists::Navigate,\
    velunor::features::lists::OpenAccountPage
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
VELUNOR_ONE_OF_COMPARISON(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES \
    velunor::features::snippets::SnippetsInput::Intent,\
    velunor::features::lists::SignOut,\
    velunor::features::snippets::SnippetsInput::Offered,\
    velunor::features::lists::SearchSettled,\
    velunor::features::lists::Listed<velunor::client::snippets::SnippetListing>,\
    velunor::features::lists::CountRead,\
    velunor::features::snippets::SnippetsInput::Created,\
    velunor::features::snippets::SnippetsInput::Updated,\
    velunor::features::snippets::SnippetsInput::LookedUp,\
    velunor::features::snippets::SnippetsInput::Deleted
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES \
    velunor::features::templates::TemplatesEffect::Call,\
    velunor::features::lists::CancelRead,\
    velunor::features::templates::TemplatesEffect::ChooseApp,\
    velunor::features::templates::TemplatesEffect::ResolveNames,\
    velunor::features::lists::Navigate,\
    velunor::features::lists::OpenAccountPage,\
    velunor::features::templates::TemplatesEffect::TryVoice
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES \
    velunor::features::templates::TemplatesInput::Intent,\
    velunor::features::lists::SignOut,\
    velunor::features::templates::TemplatesInput::LibraryRead,\
    velunor::features::templates::TemplatesInput::SaveAnswered,\
    velunor::features::templates::TemplatesInput::ExampleRead,\
    velunor::features::templates::TemplatesInput::ProfessionRead,\
    velunor::features::templates::TemplatesInput::AppChosen,\
    velunor::features::templates::TemplatesInput::NamesFound
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES \
    velunor::features::templates::TemplatesNotice::Status,\
    velunor::features::templates::TemplatesNotice::TooManyRequests,\
    velunor::features::templates::TemplatesNotice::Busy,\
    velunor::features::templates::TemplatesNotice::SaveFailed,\
    velunor::features::templates::TemplatesNotice::ChangedElsewhere,\
    velunor::features::templates::TemplatesNotice::Full,\
    velunor::features::templates::TemplatesNotice::NameMissing,\
    velunor::features::templates::TemplatesNotice::NameTooLong,\
    velunor::features::templates::TemplatesNotice::NameTaken,\
    velunor::features::templates::TemplatesNotice::HeadingTooLong,\
    velunor::features::templates::TemplatesNotice::LineTooLong,\
    velunor::features::templates::TemplatesNotice::LayoutUnreadable,\
    velunor::features::templates::TemplatesNotice::AppMoved,\
    velunor::features::templates::TemplatesNotice::DeletedElsewhere,\
    velunor::features::templates::TemplatesNotice::AppUnsupported
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE_ASSIGNMENT(VELUNOR_CASES);
VELUNOR_ONE_OF_COMPARISON(VELUNOR_CASES);
#undef VELUNOR_CASES
