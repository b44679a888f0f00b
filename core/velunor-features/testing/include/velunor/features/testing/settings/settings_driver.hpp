#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "velunor/async/duration.hpp"
#include "velunor/features/context/hold_key.hpp"
#include "velunor/features/generated/settings_ports.hpp"
#include "velunor/features/generated/settings_screen.hpp"
#include "velunor/features/settings/model/settings_effect.hpp"
#include "velunor/features/settings/model/settings_input.hpp"
#include "velunor/features/settings/model/settings_model.hpp"
#include "velunor/features/settings/recording/key_recording_model.hpp"
#include "velunor/features/settings/state/settings_state.hpp"
#include "velunor/protocol/generated/api_error.hpp"
#include "velunor/protocol/generated/preferences.hpp"

// One example of the settings window in progress: the real settings model,
// reduced on the calling thread, with its sources played by scripted
// stand-ins that answer each effect at once or leave it unanswered.
namespace velunor::features::settings::catalogue {

// One scripted answer of the server, taken by the next request.
struct Net {
  // The request succeeds with this value (a read or change of one part of
  // the preferences gets that part).
  struct Answered {
    protocol::generated::Preferences preferences;
  };
  // The server refuses the request.
  struct Failure {
    protocol::generated::ApiError body;
  };
  // The server cannot be reached.
  struct Offline {};
  // The request never completes.
  struct Pending {};

  std::variant<Answered, Failure, Offline, Pending> value;
};

// What each effect of the model stands for, and so how the driver answers it.
enum class EffectRole : std::uint8_t {
  serverRequest,
  appNames,
  readLocal,
  writeLocal,
  readLogin,
  setLogin,
  readRegistration,
  // The end of the pause for recording: the registration is read after it.
  registrationAfterRecording,
  openPlatformSettings,
  readAutomaticInstalls,
  setAutomaticInstalls,
  moveAndRelaunch,
  openSheet,
  closeSheet,
  chooseApp,
  dropped,
};

// The role of every case of the effect type, in the type's order.
extern const std::array<EffectRole, std::variant_size_v<decltype(model::SettingsEffect::value)>> kEffectRoles;

EffectRole role(const model::SettingsEffect& effect) noexcept;

class Driver {
 public:
  // The open key-recording sheet and the recording it was opened for.
  struct Sheet {
    recording::KeyRecordingModel model;
    std::uint64_t recording_generation = 0;
  };

  // `source`: a preferences source exists; `now`: epoch milliseconds of
  // every input; `updater`: the updater's state, none without an updater;
  // `needs_move`: the installer's answer.
  static Driver setup(bool source, generated::SettingsPane pane, state::SettingsFacts environment, std::int64_t now,
                      std::optional<generated::UpdaterState> updater, bool needs_move);

  // Gives the intent to the model only when the current state offers it.
  void send(generated::SettingsIntent intent);
  // Reduces the input and answers every effect that follows, first in,
  // first out; answers are reduced at once and their effects join the end
  // of the queue, which is empty again on return.
  void reduce(model::SettingsInput input);
  // A key event for the open sheet; ignored without one.
  void key(generated::RecordedKey key, generated::KeyPhase phase);
  // The key down, the sheet clock advanced, the key up.
  void hold(context::HoldKey key, async::Duration duration);
  // The sheet's use button, when the sheet has accepted a key.
  void accept_recording();
  // Carries out what the sheet answered.
  void sheet_effects(const std::vector<recording::RecordingAnswer>& answers);
  // The id, the state and the open sheet's state; the driver ends.
  generated::SettingsCatalogueEntry entry(std::string id) &&;

  model::SettingsModel model;
  state::SettingsFacts environment;
  std::int64_t now = 0;
  generated::LocalSettingsValues local;
  generated::LoginStatus login = generated::LoginStatus::off;
  generated::RegistrationReading registration;
  std::vector<std::pair<context::HoldKey, generated::KeyConflict>> conflicts;
  // Bundle id and display name.
  std::vector<std::pair<std::string, std::string>> names;
  std::deque<Net> net;
  // A bundle id, or none for a chooser that never answers.
  std::deque<std::optional<std::string>> chooser;
  bool automatic_updates = false;
  // None: the move never completes.
  std::optional<generated::AppMoveOutcome> move_outcome;
  std::deque<model::SettingsEffect> effects;
  std::optional<Sheet> sheet;
  async::Duration clock = async::Duration::from_seconds(100);

 private:
  Driver(model::SettingsModel model, state::SettingsFacts environment);

  void answer(model::SettingsEffect effect);
  void finish(std::optional<context::HoldKey> key);

  bool draining_ = false;
};

// The local values and the registration reading a driver starts from.
generated::LocalSettingsValues starting_local();
generated::RegistrationReading starting_registration();

}  // namespace velunor::features::settings::catalogue
