// The settings window and its key recording sheet as the shell holds them:
// the bridges made only for the ports the shell gave, the installer's move
// replies, arguments the core cannot read, and a key recorded into the device
// preferences while the window follows the updater.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "values/settings_and_setup_shell.hpp"
#include "velunor/async/test_wall_clock.hpp"
#include "velunor/ffi/generated/settings_screen_converters.hpp"
#include "velunor/ffi/screens/settings/app_bridges.hpp"
#include "velunor/ffi/screens/settings/settings_bridges.hpp"
#include "velunor/ffi/screens/settings/settings_ports.hpp"
#include "velunor/ffi/screens/settings/settings_screen.hpp"
#include "velunor/ffi/screens/setup/listeners.hpp"

namespace velunor::ffi::screens::settings_and_setup_test {

// Everything the shell fills in, the updater, reliability switch and
// installer as `optional` says.
struct Optional {
  bool updater = true;
  bool reliability = true;
  bool installer = true;
};
gen::SettingsPorts settings_ports(std::shared_ptr<gen::LocalSettings> local, Optional given = {}) {
  gen::SettingsPorts ports{std::move(local),
                           from_shell<gen::LoginItems>(kLogin),
                           from_shell<gen::ShortcutRegistration>(kRegistration),
                           from_shell<gen::KeyboardReadings>(kKeyboard),
                           from_shell<gen::RecordingKeys>(kKeys),
                           from_shell<gen::PlatformSettings>(kPlatform),
                           std::nullopt,
                           from_shell<gen::AppChooser>(kChooser),
                           from_shell<gen::AppNames>(kNames),
                           std::nullopt,
                           std::nullopt};
  if (given.updater) ports.updater = from_shell<gen::Updater>(kUpdater);
  if (given.reliability) ports.reliability = from_shell<gen::ReliabilitySwitch>(kReliability);
  if (given.installer) ports.installer = from_shell<gen::AppInstaller>(kInstaller);
  return ports;
}

// Which of the settings screen's ports are present, by name.
std::vector<std::string> present(const features::settings::host::SettingsPorts& ports) {
  std::vector<std::string> out;
  const auto note = [&](const char* name, const auto& port) {
    if (port) out.emplace_back(name);
  };
  note("local", ports.local);
  note("login", ports.login);
  note("registration", ports.registration);
  note("keyboard", ports.keyboard);
  note("keys", ports.keys);
  note("platform", ports.platform);
  note("chooser", ports.chooser);
  note("names", ports.names);
  note("updater", ports.updater);
  note("reliability", ports.reliability);
  note("microphone_rows", ports.microphone_rows);
  note("installer", ports.installer);
  return out;
}

TEST_F(Screens, TheSettingsPortsHaveABridgeOnlyForWhatTheShellGave) {
  const std::vector<std::string> always{"local", "login",    "registration", "keyboard",
                                        "keys",  "platform", "chooser",      "names"};
  const auto with = [&](std::vector<std::string> extra) {
    auto all = always;
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
  };
  struct Row {
    const char* name;
    Optional given;
    std::vector<std::string> ports;
  };
  const std::vector<Row> rows{
      {"everything", {}, with({"updater", "reliability", "installer"})},
      {"no updater", {.updater = false}, with({"reliability", "installer"})},
      {"no reliability switch", {.reliability = false}, with({"updater", "installer"})},
      {"no installer", {.installer = false}, with({"updater", "reliability"})},
      {"none of them", {false, false, false}, always},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(present(settings::bridged_ports(settings_ports(preferences_->local_settings(), row.given), nullptr)),
              row.ports);
  }
  // The bridges print their own names and nothing of what they hold.
  const auto ports = settings::bridged_ports(settings_ports(preferences_->local_settings()), nullptr);
  EXPECT_EQ(
      (std::vector<std::string>{ports.local->debug_form(), ports.login->debug_form(), ports.registration->debug_form(),
                                ports.keyboard->debug_form(), ports.keys->debug_form(), ports.platform->debug_form(),
                                ports.updater->debug_form(), ports.reliability->debug_form(),
                                ports.installer->debug_form()}),
      (std::vector<std::string>{"LocalBridge", "LoginBridge", "RegistrationBridge", "KeyboardBridge", "KeysBridge",
                                "PlatformSettingsBridge", "UpdaterBridge", "ReliabilityBridge", "InstallerBridge"}));
}

TEST_F(Screens, AMoveIsAnsweredOnceAndAReplyDroppedUnansweredFails) {
  settings::InstallerBridge bridge(from_shell<gen::AppInstaller>(kInstaller));
  std::vector<fgen::AppMoveOutcome> outcomes;
  const auto moved = [&](fgen::AppMoveOutcome outcome) { outcomes.push_back(outcome); };
  bridge.move_and_relaunch(moved);
  bridge.move_and_relaunch(moved);
  EXPECT_TRUE(outcomes.empty()) << "the shell answers later";

  CoreCallStatus status{};
  const auto finish = [&](std::uint64_t reply, const Bytes& answered) {
    status = {};
    velunor_ffi_fn_method_movereply_finish(velunor_ffi_fn_clone_movereply(reply, &status), shell_buffer(answered),
                                           &status);
    return outcome(status);
  };
  const auto cancelled = [&](std::uint64_t reply) {
    status = {};
    const auto answer =
        velunor_ffi_fn_method_movereply_is_cancelled(velunor_ffi_fn_clone_movereply(reply, &status), &status);
    EXPECT_EQ(outcome(status), "0");
    return answer;
  };
  const auto first = shell_.object("MoveReply", 0);
  EXPECT_EQ(cancelled(first), 0) << "the screen waits";
  // The outcome's case numbers: relaunching, failed.
  EXPECT_EQ(finish(first, tag(1)), "0");
  EXPECT_EQ(cancelled(first), 1) << "answered";
  EXPECT_EQ(cancelled(shell_.object("MoveReply", 1)), 0);
  EXPECT_EQ(finish(first, tag(2)), "0");
  EXPECT_TRUE(finish(first, tag(3)).starts_with("2 Failed to convert arg 'outcome':")) << finish(first, tag(3));
  // The shell lets the second go without a word.
  velunor_ffi_fn_free_movereply(shell_.object("MoveReply", 1), &status);
  shell_.handed["MoveReply"].pop_back();
  EXPECT_EQ(outcomes, (std::vector{fgen::AppMoveOutcome::relaunching, fgen::AppMoveOutcome::failed}));
}

TEST_F(Screens, AnArgumentThatCannotBeReadIsNamedAndReachesNothing) {
  // Listeners that record what reaches them.
  struct Sink final : features::settings::KeySink {
    std::string debug_form() const override { return "Sink"; }
    void key(fgen::KeyEvent) const override { shell->add("sink.key"); }
    bool is_active() const override { return true; }
  };
  struct Listener final : features::settings::UpdaterListener {
    std::string debug_form() const override { return "Listener"; }
    void changed(fgen::UpdaterState) override { shell->add("listener.changed"); }
  };
  struct Held final : features::setup::HeldListener {
    void held(bool held) const override { shell->add("held " + std::to_string(held)); }
  };
  settings::KeysBridge(from_shell<gen::RecordingKeys>(kKeys)).listen(std::make_shared<Sink>());
  settings::UpdaterBridge(from_shell<gen::Updater>(kUpdater)).observe(std::make_shared<Listener>());
  const auto sink = shell_.object("KeyRecordingSink");
  const auto changes = shell_.object("UpdaterChanges");
  const auto held = Converter<std::shared_ptr<gen::HeldKeyReport>>::lower(
      std::make_shared<setup::HeldKeyReport>(std::make_shared<Held>()));

  struct Row {
    const char* name;
    std::function<void(CoreCallStatus*)> call;
    std::string argument;
  };
  CoreCallStatus status{};
  const std::vector<Row> rows{
      {"login item on byte 2", [](CoreCallStatus* s) { (void)velunor_ffi_fn_method_loginitems_set(kLogin, 2, s); },
       "on"},
      {"held byte 2",
       [&](CoreCallStatus* s) {
         velunor_ffi_fn_method_heldkeyreport_held(velunor_ffi_fn_clone_heldkeyreport(held, &status), 2, s);
       },
       "held"},
      {"a key event of no phase",
       [&](CoreCallStatus* s) {
         velunor_ffi_fn_method_keyrecordingsink_key(velunor_ffi_fn_clone_keyrecordingsink(sink, &status),
                                                    shell_buffer(ffi::testing::bytes({tag(1), tag(32), tag(3)})), s);
       },
       "event"},
      {"an updater state of no case",
       [&](CoreCallStatus* s) {
         velunor_ffi_fn_method_updaterchanges_changed(velunor_ffi_fn_clone_updaterchanges(changes, &status),
                                                      shell_buffer(tag(99)), s);
       },
       "state"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CoreCallStatus failed{};
    row.call(&failed);
    const auto said = outcome(failed);
    EXPECT_TRUE(said.starts_with("2 Failed to convert arg '" + row.argument + "':")) << said;
    if (std::string(row.name).find("byte 2") != std::string::npos) {
      EXPECT_NE(said.find("unexpected byte for Boolean"), std::string::npos) << said;
    }
  }
  EXPECT_EQ(shell_.log, (Log{"handed KeyRecordingSink", "handed UpdaterChanges"})) << "nothing reached a receiver";

  // Well-formed, each reaches its listener at once, on the calling thread.
  status = {};
  velunor_ffi_fn_method_heldkeyreport_held(velunor_ffi_fn_clone_heldkeyreport(held, &status), 1, &status);
  velunor_ffi_fn_method_keyrecordingsink_key(velunor_ffi_fn_clone_keyrecordingsink(sink, &status),
                                             shell_buffer(ffi::testing::bytes({tag(1), tag(32), tag(1)})), &status);
  velunor_ffi_fn_method_updaterchanges_changed(
      velunor_ffi_fn_clone_updaterchanges(changes, &status),
      shell_buffer(lowered(fgen::UpdaterState{fgen::UpdaterState::checking{}})), &status);
  (void)velunor_ffi_fn_method_loginitems_set(kLogin, 1, &status);
  EXPECT_EQ(outcome(status), "0");
  EXPECT_EQ(shell_.log, (Log{"handed KeyRecordingSink", "handed UpdaterChanges", "held 1", "sink.key",
                             "listener.changed", "login.set 1"}));
  velunor_ffi_fn_free_heldkeyreport(held, &status);
}

TEST_F(Screens, TheSettingsWindowRecordsAKeyIntoTheDevicePreferencesAndFollowsTheUpdater) {
  preferences_->local_settings()->write(fgen::LocalSettingChange{fgen::LocalSettingChange::holdKeys{{K::rightOption}}});
  shell_.log.clear();
  auto host = features::settings::host::SettingsHost::spawn(
      runtime_->handle(),
      {clock_, std::make_shared<async::FixedWallClock>(1'700'000'000'000), nullptr, fgen::SettingsPane::shortcuts},
      settings::bridged_ports(settings_ports(preferences_->local_settings()), nullptr), parts_.ports(),
      *parts_.context);
  const auto screen = settings::SettingsScreen::over(std::move(host));
  const auto handle = Converter<std::shared_ptr<settings::SettingsScreen>>::lower(screen);
  CoreCallStatus status{};
  velunor_ffi_fn_method_settingsscreen_observe(velunor_ffi_fn_clone_settingsscreen(handle, &status), kObserver,
                                               &status);
  const auto sheet_of = [&] {
    CoreCallStatus asked{};
    const auto bytes = received(velunor_ffi_fn_method_settingsscreen_recording_sheet(
        velunor_ffi_fn_clone_settingsscreen(handle, &asked), &asked));
    EXPECT_EQ(outcome(asked), "0");
    return bytes;
  };
  const auto send = [&](const fgen::SettingsIntent& intent) {
    CoreCallStatus sent{};
    velunor_ffi_fn_method_settingsscreen_send(velunor_ffi_fn_clone_settingsscreen(handle, &sent),
                                              shell_buffer(lowered(intent)), &sent);
    return outcome(sent);
  };
  EXPECT_EQ(sheet_of(), Bytes{0}) << "no sheet before one is asked for";
  status = {};
  velunor_ffi_fn_method_settingsscreen_send(velunor_ffi_fn_clone_settingsscreen(handle, &status), shell_buffer(tag(99)),
                                            &status);
  const auto refused = outcome(status);
  EXPECT_TRUE(refused.starts_with("2 Failed to convert arg 'intent':")) << refused;
  status = {};
  EXPECT_EQ(screen->revision(), 1U) << "an intent that cannot be read changes nothing";

  // The sheet opens and the shell is handed its sink.
  ASSERT_EQ(send(fgen::SettingsIntent{fgen::SettingsIntent::change{}}), "0");
  until(screen, kObserver, [](const auto& state) { return state.shortcuts.recording; });
  const auto sink = shell_.object("KeyRecordingSink");
  const auto opened = screen->recording_sheet();
  ASSERT_TRUE(opened);
  const Bytes listed = sheet_of();
  ASSERT_EQ(listed.size(), 9U) << "present, and the sheet's handle";
  EXPECT_EQ(listed[0], 1);
  std::uint64_t sheet_handle = 0;
  for (std::size_t i = 1; i < 9; ++i) sheet_handle = sheet_handle << 8 | listed[i];
  velunor_ffi_fn_method_keyrecordingscreen_observe(velunor_ffi_fn_clone_keyrecordingscreen(sheet_handle, &status),
                                                   kSheetObserver, &status);

  // F20 held for a second through the sink: the sheet captures it.
  const auto key = [&](std::int32_t phase) {
    velunor_ffi_fn_method_keyrecordingsink_key(velunor_ffi_fn_clone_keyrecordingsink(sink, &status),
                                               shell_buffer(ffi::testing::bytes({tag(1), tag(32), tag(phase)})),
                                               &status);
  };
  key(1);
  shell_.wait_for("keyboard.conflict");
  clock_->advance(async::Duration::from_seconds(1));
  key(2);
  until(*opened, kSheetObserver, [](const auto& state) {
    return std::any_of(state.controls.begin(), state.controls.end(),
                       [](const auto& control) { return control.intent == fgen::KeyRecordingIntent::use; });
  });
  velunor_ffi_fn_method_keyrecordingscreen_send(velunor_ffi_fn_clone_keyrecordingscreen(sheet_handle, &status),
                                                shell_buffer(lowered(fgen::KeyRecordingIntent::use)), &status);
  EXPECT_EQ(outcome(status), "0");

  // The chosen key lands in the device preferences, and the sheet is gone.
  shell_.wait_for("preferences.hold_keys_changed");
  EXPECT_EQ(preferences_->hold_keys(), std::vector<K>{K::f20});
  EXPECT_EQ(shell_.count("keys.finished key"), 1U);
  until(screen, kObserver, [](const auto& state) { return !state.shortcuts.recording; });
  EXPECT_EQ(sheet_of(), Bytes{0});
  velunor_ffi_fn_free_keyrecordingscreen(sheet_handle, &status);

  // An updater change told through the changes object republishes.
  const auto before = screen->state().update;
  const auto revision = screen->revision();
  velunor_ffi_fn_method_updaterchanges_changed(
      velunor_ffi_fn_clone_updaterchanges(shell_.object("UpdaterChanges"), &status),
      shell_buffer(lowered(fgen::UpdaterState{fgen::UpdaterState::checking{}})), &status);
  EXPECT_EQ(outcome(status), "0");
  shell_.wait_told(kObserver, revision + 1);
  EXPECT_NE(screen->state().update, before);
  EXPECT_EQ(screen->state().update.state, (fgen::UpdaterState{fgen::UpdaterState::checking{}}));
  velunor_ffi_fn_free_settingsscreen(handle, &status);
}

}  // namespace velunor::ffi::screens::settings_and_setup_test
