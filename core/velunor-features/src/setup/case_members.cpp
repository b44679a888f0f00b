// The members of the setup flow's case types that the library's programs
// use, compiled here once; a unit of its own (see
// velunor/protocol/one_of_members.hpp).
#include "velunor/features/setup/effect.hpp"
#include "velunor/features/setup/flow.hpp"
#include "velunor/protocol/one_of_members.hpp"

namespace setup = velunor::features::setup;

VELUNOR_ONE_OF_COPYABLE(setup::effect::SetupEffect::Read, setup::effect::SetupEffect::CheckIdentity,
                        setup::effect::SetupEffect::BrowserSignIn, setup::effect::SetupEffect::StartEmailCode,
                        setup::effect::SetupEffect::VerifyEmailCode, setup::effect::SetupEffect::ResendEmailCode,
                        setup::effect::SetupEffect::SignOut, setup::effect::SetupEffect::CheckDevice,
                        setup::effect::SetupEffect::ApproveDevice, setup::effect::SetupEffect::OpenPrivacyNotice,
                        setup::effect::SetupEffect::OpenTerms, setup::effect::SetupEffect::OpenManageAccount,
                        setup::effect::SetupEffect::AdoptAccount, setup::effect::SetupEffect::WriteLocal,
                        setup::effect::SetupEffect::HotkeySession, setup::effect::SetupEffect::PauseHotkey,
                        setup::effect::SetupEffect::RefreshHotkey, setup::effect::SetupEffect::RetryHotkey,
                        setup::effect::SetupEffect::RequestMicrophone,
                        setup::effect::SetupEffect::OpenMicrophoneSettings, setup::effect::SetupEffect::SendRowsIntent,
                        setup::effect::SetupEffect::RequestTrust, setup::effect::SetupEffect::ObserveActivations,
                        setup::effect::SetupEffect::StartKeys, setup::effect::SetupEffect::SelectKey,
                        setup::effect::SetupEffect::StopKeys, setup::effect::SetupEffect::OpenShortcutSettings,
                        setup::effect::SetupEffect::OpenKeyboardSettings, setup::effect::SetupEffect::OpenRecording,
                        setup::effect::SetupEffect::CloseRecording, setup::effect::SetupEffect::StartPractice,
                        setup::effect::SetupEffect::StopPractice, setup::effect::SetupEffect::ReadContext,
                        setup::effect::SetupEffect::WriteContext, setup::effect::SetupEffect::ReadProfession,
                        setup::effect::SetupEffect::WriteProfession, setup::effect::SetupEffect::ProfessionDeadline,
                        setup::effect::SetupEffect::ReliabilityChanged, setup::effect::SetupEffect::Signal);

VELUNOR_ONE_OF_MOVABLE(setup::flow::SetupInput::Intent, setup::flow::SetupInput::Start, setup::flow::SetupInput::Read,
                       setup::flow::SetupInput::Activated, setup::flow::SetupInput::IdentityChecked,
                       setup::flow::SetupInput::ProvidersKnown, setup::flow::SetupInput::SignedIn,
                       setup::flow::SetupInput::CodeSent, setup::flow::SetupInput::CodeResent,
                       setup::flow::SetupInput::SignedOut, setup::flow::SetupInput::DeviceChecked,
                       setup::flow::SetupInput::DeviceApproved, setup::flow::SetupInput::MicrophoneAnswered,
                       setup::flow::SetupInput::MicrophoneSettingsOpened, setup::flow::SetupInput::TrustRequested,
                       setup::flow::SetupInput::AccessibilitySettingsOpened, setup::flow::SetupInput::KeyHeld,
                       setup::flow::SetupInput::ShortcutSettingsOpened, setup::flow::SetupInput::KeyboardSettingsOpened,
                       setup::flow::SetupInput::RecordingFinished, setup::flow::SetupInput::PracticeProgress,
                       setup::flow::SetupInput::ContextRead, setup::flow::SetupInput::ContextWritten,
                       setup::flow::SetupInput::ProfessionRead, setup::flow::SetupInput::ProfessionWritten,
                       setup::flow::SetupInput::ProfessionTimedOut);
