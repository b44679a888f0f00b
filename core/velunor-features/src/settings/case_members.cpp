// The members of the settings screen's case types that the library's
// programs use, compiled here once; a unit of its own (see
// velunor/protocol/one_of_members.hpp).
#include "velunor/features/settings/model/settings_effect.hpp"
#include "velunor/features/settings/model/settings_input.hpp"
#include "velunor/protocol/one_of_members.hpp"

namespace settings = velunor::features::settings;

VELUNOR_ONE_OF_VALUE(
    settings::engine::AccountCall, settings::engine::LocaleCall, settings::model::SettingsEffect::ReadAppNames,
    settings::model::SettingsEffect::ReadLocal, settings::model::SettingsEffect::WriteLocal,
    settings::model::SettingsEffect::BarChanged, settings::model::SettingsEffect::ReadLogin,
    settings::model::SettingsEffect::SetLogin, settings::model::SettingsEffect::OpenLoginItems,
    settings::model::SettingsEffect::ReadRegistration, settings::model::SettingsEffect::RefreshRegistration,
    settings::model::SettingsEffect::RetryRegistration, settings::model::SettingsEffect::PauseForRecording,
    settings::model::SettingsEffect::OpenPlatformSettings, settings::model::SettingsEffect::ReadAutomaticInstalls,
    settings::model::SettingsEffect::SetAutomaticInstalls, settings::model::SettingsEffect::CheckForUpdate,
    settings::model::SettingsEffect::InstallUpdate, settings::model::SettingsEffect::MoveToApplications,
    settings::model::SettingsEffect::OpenRecordingSheet, settings::model::SettingsEffect::CloseRecordingSheet,
    settings::model::SettingsEffect::MicrophoneListIntent, settings::model::SettingsEffect::ReliabilityChanged,
    settings::model::SettingsEffect::ChooseApp, settings::model::SettingsEffect::OpenSetup,
    settings::model::SettingsEffect::OpenLink, settings::model::SettingsEffect::Navigate);

VELUNOR_ONE_OF_MOVABLE(settings::model::SettingsInput::Intent, settings::model::SettingsInput::StampedIntent,
                       settings::model::SettingsInput::SignedOut, settings::model::SettingsInput::AccountRead,
                       settings::model::SettingsInput::AccountWritten, settings::model::SettingsInput::AppNamesRead,
                       settings::model::SettingsInput::LocaleRead, settings::model::SettingsInput::LocaleWritten,
                       settings::model::SettingsInput::Local, settings::model::SettingsInput::LoginRead,
                       settings::model::SettingsInput::Registration,
                       settings::model::SettingsInput::RegistrationAfterRecording,
                       settings::model::SettingsInput::PlatformSettingsOpened,
                       settings::model::SettingsInput::UpdaterStateChanged,
                       settings::model::SettingsInput::AutomaticInstalls, settings::model::SettingsInput::ChosenApp,
                       settings::model::SettingsInput::Moved, settings::model::SettingsInput::Recorded,
                       settings::model::SettingsInput::RecordingFinished);
