#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "velunor/features/context/hold_key.hpp"
#include "velunor/features/generated/settings_ports.hpp"
#include "velunor/features/ports/navigator.hpp"
#include "velunor/features/settings/engine/calls.hpp"
#include "velunor/protocol/one_of.hpp"

namespace velunor::features::settings::model {

// The web pages of the core's configuration that settings can open.
enum class CoreLink : std::uint8_t { manageAccount, privacyNotice, compatibility };

// What one step of the settings model asks the screen to do, in order.
struct SettingsEffect {
  struct ReadAppNames {
    std::vector<std::string> bundle_ids;
    std::uint64_t generation = 0;
    friend bool operator==(const ReadAppNames&, const ReadAppNames&) = default;
  };
  struct ReadLocal {
    friend bool operator==(const ReadLocal&, const ReadLocal&) = default;
  };
  struct WriteLocal {
    generated::LocalSettingChange change;
    friend bool operator==(const WriteLocal&, const WriteLocal&) = default;
  };
  struct BarChanged {
    friend bool operator==(const BarChanged&, const BarChanged&) = default;
  };
  struct ReadLogin {
    friend bool operator==(const ReadLogin&, const ReadLogin&) = default;
  };
  struct SetLogin {
    bool on = false;
    friend bool operator==(const SetLogin&, const SetLogin&) = default;
  };
  struct OpenLoginItems {
    friend bool operator==(const OpenLoginItems&, const OpenLoginItems&) = default;
  };
  struct ReadRegistration {
    friend bool operator==(const ReadRegistration&, const ReadRegistration&) = default;
  };
  struct RefreshRegistration {
    friend bool operator==(const RefreshRegistration&, const RefreshRegistration&) = default;
  };
  struct RetryRegistration {
    friend bool operator==(const RetryRegistration&, const RetryRegistration&) = default;
  };
  struct PauseForRecording {
    bool paused = false;
    friend bool operator==(const PauseForRecording&, const PauseForRecording&) = default;
  };
  struct OpenPlatformSettings {
    generated::PlatformSettingsPane pane;
    friend bool operator==(const OpenPlatformSettings&, const OpenPlatformSettings&) = default;
  };
  struct ReadAutomaticInstalls {
    friend bool operator==(const ReadAutomaticInstalls&, const ReadAutomaticInstalls&) = default;
  };
  struct SetAutomaticInstalls {
    bool on = false;
    friend bool operator==(const SetAutomaticInstalls&, const SetAutomaticInstalls&) = default;
  };
  struct CheckForUpdate {
    friend bool operator==(const CheckForUpdate&, const CheckForUpdate&) = default;
  };
  struct InstallUpdate {
    friend bool operator==(const InstallUpdate&, const InstallUpdate&) = default;
  };
  struct MoveToApplications {
    friend bool operator==(const MoveToApplications&, const MoveToApplications&) = default;
  };
  // The keys the recorded key must not repeat.
  struct OpenRecordingSheet {
    std::vector<context::HoldKey> others;
    friend bool operator==(const OpenRecordingSheet&, const OpenRecordingSheet&) = default;
  };
  struct CloseRecordingSheet {
    friend bool operator==(const CloseRecordingSheet&, const CloseRecordingSheet&) = default;
  };
  struct MicrophoneListIntent {
    generated::MicrophoneInputsIntent intent;
    friend bool operator==(const MicrophoneListIntent&, const MicrophoneListIntent&) = default;
  };
  struct ReliabilityChanged {
    bool on = false;
    friend bool operator==(const ReliabilityChanged&, const ReliabilityChanged&) = default;
  };
  struct ChooseApp {
    std::uint64_t choice_generation = 0;
    friend bool operator==(const ChooseApp&, const ChooseApp&) = default;
  };
  struct OpenSetup {
    friend bool operator==(const OpenSetup&, const OpenSetup&) = default;
  };
  struct OpenLink {
    CoreLink link;
    friend bool operator==(const OpenLink&, const OpenLink&) = default;
  };
  struct Navigate {
    ports::ShellDestination destination;
    friend bool operator==(const Navigate&, const Navigate&) = default;
  };

  velunor::protocol::OneOf<engine::AccountCall, engine::LocaleCall, ReadAppNames, ReadLocal, WriteLocal, BarChanged,
                           ReadLogin, SetLogin, OpenLoginItems, ReadRegistration, RefreshRegistration,
                           RetryRegistration, PauseForRecording, OpenPlatformSettings, ReadAutomaticInstalls,
                           SetAutomaticInstalls, CheckForUpdate, InstallUpdate, MoveToApplications, OpenRecordingSheet,
                           CloseRecordingSheet, MicrophoneListIntent, ReliabilityChanged, ChooseApp, OpenSetup,
                           OpenLink, Navigate>
      value;

  friend bool operator==(const SettingsEffect&, const SettingsEffect&) = default;
  // The effect's name, as "ReadLocal"; the payload is left out.
  friend std::ostream& operator<<(std::ostream& out, const SettingsEffect& effect);
};

}  // namespace velunor::features::settings::model
