// The members of the settings screen's case types that the library's
// programs use, compiled here once; a unit of its own (see
// velunor/protocol/one_of_members.hpp).
#include "velunor/features/settings/model/settings_effect.hpp"
#include "velunor/features/settings/model/settings_input.hpp"
#include "velunor/protocol/one_of_members.hpp"

#define VELUNOR_CASES                                                                                \
  velunor::features::settings::engine::AccountCall, velunor::features::settings::engine::LocaleCall, \
      velunor::features::settings::model::SettingsEffect::ReadAppNames,                              \
      velunor::features::settings::model::SettingsEffect::ReadLocal,                                 \
      velunor::features::settings::model::SettingsEffect::WriteLocal,                                \
      velunor::features::settings::model::SettingsEffect::BarChanged,                                \
      velunor::features::settings::model::SettingsEffect::ReadLogin,                                 \
      velunor::features::settings::model::SettingsEffect::SetLogin,                                  \
      velunor::features::settings::model::SettingsEffect::OpenLoginItems,                            \
      velunor::features::settings::model::SettingsEffect::ReadRegistration,                          \
      velunor::features::settings::model::SettingsEffect::RefreshRegistration,                       \
      velunor::features::settings::model::SettingsEffect::RetryRegistration,                         \
      velunor::features::settings::model::SettingsEffect::PauseForRecording,                         \
      velunor::features::settings::model::SettingsEffect::OpenPlatformSettings,                      \
      velunor::features::settings::model::SettingsEffect::ReadAutomaticInstalls,                     \
      velunor::features::settings::model::SettingsEffect::SetAutomaticInstalls,                      \
      velunor::features::settings::model::SettingsEffect::CheckForUpdate,                            \
      velunor::features::settings::model::SettingsEffect::InstallUpdate,                             \
      velunor::features::settings::model::SettingsEffect::MoveToApplications,                        \
      velunor::features::settings::model::SettingsEffect::OpenRecordingSheet,                        \
      velunor::features::settings::model::SettingsEffect::CloseRecordingSheet,                       \
      velunor::features::settings::model::SettingsEffect::MicrophoneListIntent,                      \
      velunor::features::settings::model::SettingsEffect::ReliabilityChanged,                        \
      velunor::features::settings::model::SettingsEffect::ChooseApp,                                 \
      velunor::features::settings::model::SettingsEffect::OpenSetup,                                 \
      velunor::features::settings::model::SettingsEffect::OpenLink,                                  \
      velunor::features::settings::model::SettingsEffect::Navigate
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_COPY(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
VELUNOR_ONE_OF_COMPARISON(VELUNOR_CASES);
#undef VELUNOR_CASES

#define VELUNOR_CASES                                                                \
  velunor::features::settings::model::SettingsInput::Intent,                         \
      velunor::features::settings::model::SettingsInput::StampedIntent,              \
      velunor::features::settings::model::SettingsInput::SignedOut,                  \
      velunor::features::settings::model::SettingsInput::AccountRead,                \
      velunor::features::settings::model::SettingsInput::AccountWritten,             \
      velunor::features::settings::model::SettingsInput::AppNamesRead,               \
      velunor::features::settings::model::SettingsInput::LocaleRead,                 \
      velunor::features::settings::model::SettingsInput::LocaleWritten,              \
      velunor::features::settings::model::SettingsInput::Local,                      \
      velunor::features::settings::model::SettingsInput::LoginRead,                  \
      velunor::features::settings::model::SettingsInput::Registration,               \
      velunor::features::settings::model::SettingsInput::RegistrationAfterRecording, \
      velunor::features::settings::model::SettingsInput::PlatformSettingsOpened,     \
      velunor::features::settings::model::SettingsInput::UpdaterStateChanged,        \
      velunor::features::settings::model::SettingsInput::AutomaticInstalls,          \
      velunor::features::settings::model::SettingsInput::ChosenApp,                  \
      velunor::features::settings::model::SettingsInput::Moved,                      \
      velunor::features::settings::model::SettingsInput::Recorded,                   \
      velunor::features::settings::model::SettingsInput::RecordingFinished
VELUNOR_ONE_OF_DESTRUCTOR(VELUNOR_CASES);
VELUNOR_ONE_OF_MOVE(VELUNOR_CASES);
#undef VELUNOR_CASES
