// The members of the setup flow's case types that the library's programs
// use, compiled here once; a unit of its own (see
// velunor/protocol/one_of_members.hpp).
#include "velunor/features/setup/effect.hpp"
#include "velunor/features/setup/flow.hpp"
#include "velunor/protocol/one_of_members.hpp"

#define VELUNOR_CASES                                                                                                \
  velunor::features::setup::effect::SetupEffect::Read, velunor::features::setup::effect::SetupEffect::CheckIdentity, \
      velunor::features::setup::effect::SetupEffect::BrowserSignIn,                                                  \
      velunor::features::setup::effect::SetupEffect::StartEmailCode,                                                 \
      velunor::features::setup::effect::SetupEffect::VerifyEmailCode,                                                \
      velunor::features::setup::effect::SetupEffect::ResendEmailCode,                                                \
      velunor::features::setup::effect::SetupEffect::SignOut,                                                        \
      velunor::features::setup::effect::SetupEffect::CheckDevice,                                                    \
      velunor::features::setup::effect::SetupEffect::ApproveDevice,                                                  \
      velunor::features::setup::effect::SetupEffect::OpenPrivacyNotice,                                              \
      velunor::features::setup::effect::SetupEffect::OpenTerms,                                                      \
      velunor::features::setup::effect::SetupEffect::OpenManageAccount,                                              \
      velunor::features::setup::effect::SetupEffect::AdoptAccount,                                                   \
      velunor::features::setup::effect::SetupEffect::WriteLocal,                                                     \
      velunor::features::setup::effect::SetupEffect::HotkeySession,                                                  \
      velunor::features::setup::effect::SetupEffect::PauseHotkey,                                                    \
      velunor::features::setup::effect::SetupEffect::RefreshHotkey,                                                  \
      velunor::features::setup::effect::SetupEffect::RetryHotkey,                                                    \
      velunor::features::setup::effect::SetupEffect::RequestMicrophone,                                              \
      velunor::features::setup::effect::SetupEffect::OpenMicrophoneSettings,                                         \
      velunor::features::setup::effect::SetupEffect::SendRowsIntent,                                                 \
      velunor::features::setup::effect::SetupEffect::RequestTrust,                                                   \
      velunor::features::setup::effect::SetupEffect::ObserveActivations,                                             \
      velunor::features::setup::effect::SetupEffect::StartKeys,                                                      \
      velunor::features::setup::effect::SetupEffect::SelectKey,                                                      \
      velunor::features::setup::effect::SetupEffect::StopKeys,                                                       \
      velunor::features::setup::effect::SetupEffect::OpenShortcutSettings,                                           \
      velunor::features::setup::effect::SetupEffect::OpenKeyboardSettings,                                           \
      velunor::features::setup::effect::SetupEffect::OpenRecording,                                                  \
      velunor::features::setup::effect::SetupEffect::CloseRecording,                                                 \
      velunor::features::setup::effect::SetupEffect::StartPractice,                                                  \
      velunor::features::setup::effect::SetupEffect::StopPractice,                                                   \
      velunor::features::setup::effect::SetupEffect::ReadContext,                                                    \
      velunor::features::setup::effect::SetupEffect::WriteContext,                                                   \
      velunor::features::setup::effect::SetupEffect::ReadProfession,                                                 \
      velunor::features::setup::effect::SetupEffect::WriteProfession,                                                \
      velunor::features::setup::effect::SetupEffect::ProfessionDeadline,                                             \
      velunor::features::setup::effect::SetupEffect::ReliabilityChanged,                                             \
      velunor::features::setup::effect::SetupEffect::Signal
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES                                                                                                \
  velunor::features::setup::flow::SetupInput::Intent, velunor::features::setup::flow::SetupInput::Start,             \
      velunor::features::setup::flow::SetupInput::Read, velunor::features::setup::flow::SetupInput::Activated,       \
      velunor::features::setup::flow::SetupInput::IdentityChecked,                                                   \
      velunor::features::setup::flow::SetupInput::ProvidersKnown,                                                    \
      velunor::features::setup::flow::SetupInput::SignedIn, velunor::features::setup::flow::SetupInput::CodeSent,    \
      velunor::features::setup::flow::SetupInput::CodeResent, velunor::features::setup::flow::SetupInput::SignedOut, \
      velunor::features::setup::flow::SetupInput::DeviceChecked,                                                     \
      velunor::features::setup::flow::SetupInput::DeviceApproved,                                                    \
      velunor::features::setup::flow::SetupInput::MicrophoneAnswered,                                                \
      velunor::features::setup::flow::SetupInput::MicrophoneSettingsOpened,                                          \
      velunor::features::setup::flow::SetupInput::TrustRequested,                                                    \
      velunor::features::setup::flow::SetupInput::AccessibilitySettingsOpened,                                       \
      velunor::features::setup::flow::SetupInput::KeyHeld,                                                           \
      velunor::features::setup::flow::SetupInput::ShortcutSettingsOpened,                                            \
      velunor::features::setup::flow::SetupInput::KeyboardSettingsOpened,                                            \
      velunor::features::setup::flow::SetupInput::RecordingFinished,                                                 \
      velunor::features::setup::flow::SetupInput::PracticeProgress,                                                  \
      velunor::features::setup::flow::SetupInput::ContextRead,                                                       \
      velunor::features::setup::flow::SetupInput::ContextWritten,                                                    \
      velunor::features::setup::flow::SetupInput::ProfessionRead,                                                    \
      velunor::features::setup::flow::SetupInput::ProfessionWritten,                                                 \
      velunor::features::setup::flow::SetupInput::ProfessionTimedOut
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
#undef VELUNOR_CASES
