#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "velunor/features/context/hold_key.hpp"
#include "velunor/features/generated/settings_ports.hpp"
#include "velunor/features/generated/settings_screen.hpp"
#include "velunor/features/settings/engine/account_engine.hpp"
#include "velunor/features/settings/engine/locale_engine.hpp"
#include "velunor/protocol/one_of.hpp"

namespace velunor::features::settings::model {

// Everything that can happen to the settings model: the user's intents and
// the answers of the work it asked for, each answer with the generation of
// its request.
struct SettingsInput {
  struct Intent {
    generated::SettingsIntent intent;
  };
  // An intent that opens the recording sheet, with the request generation
  // read when it was sent.
  struct StampedIntent {
    generated::SettingsIntent intent;
    std::uint64_t stamp = 0;
  };
  struct SignedOut {};
  struct AccountRead {
    engine::AccountEngine::ReadResult result;
    std::uint64_t generation = 0;
  };
  struct AccountWritten {
    engine::AccountEngine::WriteResult result;
    std::uint64_t generation = 0;
  };
  struct AppNamesRead {
    std::uint64_t generation = 0;
    std::map<std::string, std::string> names;
  };
  struct LocaleRead {
    engine::LocaleEngine::ReadResult result;
    std::uint64_t generation = 0;
  };
  struct LocaleWritten {
    engine::LocaleEngine::WriteResult result;
    std::uint64_t generation = 0;
  };
  struct Local {
    generated::LocalSettingsValues values;
  };
  // `failed` is absent for a plain status read.
  struct LoginRead {
    std::optional<bool> failed;
    generated::LoginStatus status;
  };
  struct Registration {
    generated::RegistrationReading reading;
  };
  struct RegistrationAfterRecording {
    generated::RegistrationReading reading;
    std::uint64_t recording_generation = 0;
  };
  struct PlatformSettingsOpened {
    bool opened = false;
  };
  struct UpdaterStateChanged {
    generated::UpdaterState state;
  };
  struct AutomaticInstalls {
    bool on = false;
    bool install_if_available = false;
  };
  struct ChosenApp {
    std::optional<std::string> bundle_id;
    std::uint64_t choice_generation = 0;
  };
  struct Moved {
    generated::AppMoveOutcome outcome;
  };
  // A recording result applied without a generation check.
  struct Recorded {
    std::optional<context::HoldKey> key;
  };
  struct RecordingFinished {
    std::uint64_t recording_generation = 0;
    std::optional<context::HoldKey> key;
  };

  velunor::protocol::OneOf<Intent, StampedIntent, SignedOut, AccountRead, AccountWritten, AppNamesRead, LocaleRead,
                           LocaleWritten, Local, LoginRead, Registration, RegistrationAfterRecording,
                           PlatformSettingsOpened, UpdaterStateChanged, AutomaticInstalls, ChosenApp, Moved, Recorded,
                           RecordingFinished>
      value;
};

}  // namespace velunor::features::settings::model
