#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "velunor/features/context/hold_key.hpp"
#include "velunor/features/generated/screen_shared.hpp"
#include "velunor/features/generated/settings_ports.hpp"
#include "velunor/features/generated/settings_screen.hpp"
#include "velunor/features/settings/engine/account_engine.hpp"
#include "velunor/features/settings/engine/locale_engine.hpp"
#include "velunor/features/settings/model/settings_effect.hpp"
#include "velunor/features/settings/model/settings_input.hpp"
#include "velunor/protocol/generated/preferences.hpp"
#include "velunor/protocol/runtime/decode_error.hpp"

namespace velunor::features::settings::model {

// The preference intent that sets one writing switch, through the wire
// payload's validating constructor.
engine::AccountEngine::Built writing_intent(generated::WritingSwitch which, bool on);

struct UpdaterFacts {
  // When the General pane was last shown, wall-clock epoch milliseconds.
  std::optional<std::uint64_t> shown_at;
  generated::UpdaterState state;
  bool automatic_installs = false;
  friend bool operator==(const UpdaterFacts&, const UpdaterFacts&) = default;
};

// What the update window shows: the updater's state (absent without an
// updater), whether the user opened it and whether it is open.
struct UpdateWindowFacts {
  std::optional<generated::UpdaterState> state;
  bool manual = false;
  bool open = false;
  friend bool operator==(const UpdateWindowFacts&, const UpdateWindowFacts&) = default;
};

enum class MoveState : std::uint8_t { idle, moving, failed };

// The answers the screen collects from its ports before the first step.
struct SettingsStart {
  struct UpdaterAnswers {
    generated::UpdaterState state;
    bool automatically_installs = false;
  };
  std::optional<UpdaterAnswers> updater;
  generated::LocalSettingsValues local;
  generated::RegistrationReading registration;
  // A preferences source exists, and its answer about platform identities.
  bool source = false;
  bool platform_identities = false;
  bool meters = false;
  bool reliability_port = false;
  bool needs_move = false;
  generated::SettingsPane pane = generated::SettingsPane::general;
};

// The settings window's logic as one pure reducer: each input updates the
// model and returns the effects the screen runs, in order. It never fails,
// never waits and performs no I/O. The fields are read by the display
// record's builders; only `reduce` changes them.
class SettingsModel {
 public:
  struct ChosenApplication {
    std::uint64_t generation = 0;
    std::string bundle_id;
    friend bool operator==(const ChosenApplication&, const ChosenApplication&) = default;
  };

  explicit SettingsModel(SettingsStart start);

  // `now`: wall clock, epoch milliseconds.
  std::vector<SettingsEffect> reduce(SettingsInput input, std::uint64_t now);

  UpdateWindowFacts update_window() const;
  // The per-application preference whose identity is `id` in the current
  // reading; the first match wins.
  std::optional<protocol::generated::AppPreference> app(const std::string& id) const;
  // The loaded reading or the one being saved.
  const protocol::generated::Preferences* current_reading() const noexcept;

  std::optional<UpdaterFacts> updater_facts;
  bool update_window_manual = false;
  bool update_window_open = false;
  generated::LocalSettingsValues local_values;
  generated::RegistrationReading registration_reading;
  std::vector<std::string> app_ids;
  std::deque<std::uint64_t> local_tickets;
  std::optional<ChosenApplication> chosen_app;
  engine::AccountEngine account_engine;
  engine::LocaleEngine locale_engine;
  std::optional<UpdateWindowFacts> previous_window;
  std::uint64_t recording_generation = 0;
  std::map<std::string, std::string> app_names;
  std::uint64_t app_names_generation = 0;
  std::uint64_t local_generation = 0;
  bool microphone_visible = false;
  bool window_key = false;
  bool application_active = true;
  bool dictation_listening = false;
  bool window_showing = true;
  bool login_failed = false;
  bool recording = false;
  bool awaiting_registration = false;
  bool settings_open_failed = false;
  // A key was asked to be recorded where no key can be; the shortcuts say
  // why until they are shown anew.
  bool recording_refused = false;
  bool meters = false;
  bool refresh_app_names = false;
  bool choosing_app = false;
  bool reliability_port = false;
  bool needs_move = false;
  MoveState move_state = MoveState::idle;
  std::optional<generated::LoginStatus> login_status;
  generated::SettingsPane selected_pane;
  std::optional<context::HoldKey> recording_target;

  // Whether the microphone level meters should run.
  bool metering() const noexcept;

 private:
  using Effects = std::vector<SettingsEffect>;

  void intent(const generated::SettingsIntent& intent, std::uint64_t now, Effects& out);
  void shown(std::uint64_t now, Effects& out);
  void meter(Effects& out) const;
  void read_local(Effects& out);
  void store(generated::LocalSettingChange change, Effects& out);
  void start_recording(std::optional<context::HoldKey> target, Effects& out);
  void end_recording(Effects& out);
  void recorded(std::optional<context::HoldKey> key, Effects& out);
  void account_appeared(Effects& out);
  void shortcuts_appeared(Effects& out);
  void settle_choice(Effects& out);
  void look_for_update(Effects& out) const;
  void read_app_names(Effects& out);
  void account_change(engine::AccountChange change, Effects& out);
  void account_built(engine::AccountEngine::Built built, Effects& out);
  void signed_out(Effects& out);
};

}  // namespace velunor::features::settings::model
