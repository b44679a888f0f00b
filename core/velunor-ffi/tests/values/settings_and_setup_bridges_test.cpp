// The settings window's and the first-run setup's bridges with the test as
// the shell: a bridge only for each port the shell gave, the installer's move
// replies, arguments the core cannot read, and the signals that end the
// account's session.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "values/settings_and_setup_shell.hpp"
#include "velunor/ffi/screens/settings/app_bridges.hpp"
#include "velunor/ffi/screens/settings/settings_bridges.hpp"
#include "velunor/ffi/screens/settings/settings_ports.hpp"
#include "velunor/ffi/screens/setup/listeners.hpp"
#include "velunor/ffi/screens/setup/setup_bridges.hpp"

namespace velunor::ffi::screens::settings_and_setup_test {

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

TEST_F(Screens, SignalsThatEndTheAccountSessionClearItBeforeTheShellHears) {
  auto core = std::make_shared<LoggedCore>();
  ASSERT_TRUE(parts_.session_ends->set(core));
  setup::SignalsBridge bridge(from_shell<gen::SetupSignals>(kSignals), parts_.session_ends);
  using S = fgen::SetupSignal;
  struct Row {
    S signal;
    Log heard;
  };
  const std::vector<Row> rows{
      {S::signInNeeded, {"core.end_reliability", "signal 1"}},
      {S::approvalNeeded, {"signal 2"}},
      {S::deletionPending, {"core.end_reliability", "core.signed_out", "signal 3"}},
      {S::progress, {"signal 4"}},
      {S::openMail, {"signal 9"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.signal));
    shell_.log.clear();
    bridge.signal(row.signal);
    EXPECT_EQ(shell_.log, row.heard);
  }
  // With the core gone the signal still reaches the shell.
  core.reset();
  shell_.log.clear();
  bridge.signal(S::deletionPending);
  EXPECT_EQ(shell_.log, Log{"signal 3"});
}

}  // namespace velunor::ffi::screens::settings_and_setup_test
