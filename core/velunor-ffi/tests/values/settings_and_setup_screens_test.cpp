// The settings window, its key recording sheet and the first-run setup as the
// shell holds them: the shell's services are C tables that log every call,
// the core's listeners and replies reach the test as handles it calls back
// through their exports, and the screens run over the core's own device
// preferences and the manual test clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velunor/async/spawned.hpp"
#include "sample_buffers.hpp"
#include "support/bootstrap_samples.hpp"
#include "velunor/client/testing/scripted_control_api.hpp"
#include "velunor/ffi/generated/audio_ports_converters.hpp"
#include "velunor/ffi/generated/screen_ports_converters.hpp"
#include "values/client_core_ports.hpp"
#include "values/scripted_shell.hpp"
#include "values/value_tables.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/async/test_wall_clock.hpp"
#include "velunor/client/testing/test_http_server.hpp"
#include "velunor/features/testing/content_ports.hpp"
#include "velunor/features/testing/memory_store.hpp"
#include "velunor/features/setup/state.hpp"
#include "velunor/features/testing/plain_formatter.hpp"
#include "velunor/ffi/core/core.hpp"
#include "velunor/ffi/generated/settings_and_setup_screens_converters.hpp"
#include "velunor/ffi/generated/settings_port_interfaces_converters.hpp"
#include "velunor/ffi/generated/settings_ports_converters.hpp"
#include "velunor/ffi/generated/settings_screen_converters.hpp"
#include "velunor/ffi/generated/setup_ports_converters.hpp"
#include "velunor/ffi/generated/setup_screen_converters.hpp"
#include "velunor/ffi/generated/velunor_core.h"
#include "velunor/ffi/preferences/device_preferences_object.hpp"
#include "velunor/ffi/screens/service/service_screen.hpp"
#include "velunor/ffi/screens/settings/app_bridges.hpp"
#include "velunor/ffi/screens/settings/settings_bridges.hpp"
#include "velunor/ffi/screens/settings/settings_ports.hpp"
#include "velunor/ffi/screens/settings/settings_screen.hpp"
#include "velunor/ffi/screens/setup/session_end.hpp"
#include "velunor/ffi/screens/setup/listeners.hpp"
#include "velunor/ffi/screens/setup/setup_bridges.hpp"
#include "velunor/ffi/screens/setup/setup_screen.hpp"

namespace velunor::ffi::screens::settings_and_setup_test {

namespace gen = generated;
namespace fgen = features::generated;
namespace pg = protocol::generated;
using ffi::testing::Bytes;
using ffi::testing::lowered;
using ffi::testing::outcome;
using ffi::testing::received;
using ffi::testing::shell_buffer;
using ffi::testing::tag;
using K = pg::ReliabilityHotkeyKey;
using Log = std::vector<std::string>;

// The shell: every call its tables took, the core objects it was handed by
// kind, and the revisions its observers were told.
struct Shell {
  std::mutex mutex;
  std::condition_variable seen;
  Log log;
  std::map<std::string, std::vector<std::uint64_t>> handed;
  std::map<std::uint64_t, std::uint64_t> told;  // observer handle, last revision

  void add(std::string call) {
    std::lock_guard lock(mutex);
    log.push_back(std::move(call));
    seen.notify_all();
  }
  void keep(const std::string& kind, std::uint64_t handle) {
    std::lock_guard lock(mutex);
    handed[kind].push_back(handle);
    log.push_back("handed " + kind);
    seen.notify_all();
  }
  void wait_for(const std::string& call) {
    std::unique_lock lock(mutex);
    seen.wait(lock, [&] { return std::find(log.begin(), log.end(), call) != log.end(); });
  }
  // The n-th core object of the kind, once the shell was handed it.
  std::uint64_t object(const std::string& kind, std::size_t n = 0) {
    std::unique_lock lock(mutex);
    seen.wait(lock, [&] { return handed[kind].size() > n; });
    return handed[kind][n];
  }
  void wait_told(std::uint64_t observer, std::uint64_t revision) {
    std::unique_lock lock(mutex);
    seen.wait(lock, [&] { return told[observer] >= revision; });
  }
  std::size_t count(const std::string& call) {
    std::lock_guard lock(mutex);
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), call));
  }
};
Shell* shell = nullptr;

void slot_free(std::uint64_t) {}
std::uint64_t slot_clone(std::uint64_t handle) { return handle; }
void ok(CoreCallStatus* status) { status->code = 0; }
void answer(CoreBuffer* result, const Bytes& bytes, CoreCallStatus* status) {
  *result = shell_buffer(bytes);
  ok(status);
}

// The shell's handles of its services (odd: the shell made them).
constexpr std::uint64_t kLogin = 1, kRegistration = 3, kKeyboard = 5, kKeys = 7, kPlatform = 9, kUpdater = 11,
                        kChooser = 13, kNames = 15, kReliability = 17, kInstaller = 19, kSignals = 21, kObserver = 23,
                        kSheetObserver = 25, kHotkey = 27, kSetupKeys = 29, kTrust = 31, kPermission = 33, kFacts = 35,
                        kLocal = 37;

fgen::RegistrationReading no_registration() {
  return {fgen::KeyRegistration{fgen::KeyRegistration::noKey{}},
          {},
          fgen::ReplacementShortcut{fgen::ReplacementShortcut::unavailable{}}};
}

void register_tables() {
  static const LoginItemsCallbackTable login{
      slot_free, slot_clone,
      [](std::uint64_t, CoreBuffer* result, CoreCallStatus* status) {
        shell->add("login.status");
        answer(result, lowered(fgen::LoginStatus::off), status);
      },
      [](std::uint64_t, std::int8_t on, std::int8_t* result, CoreCallStatus* status) {
        shell->add("login.set " + std::to_string(on));
        *result = 1;
        ok(status);
      },
      [](std::uint64_t, std::int8_t*, CoreCallStatus* status) {
        shell->add("login.open_login_items");
        ok(status);
      }};
  static const ShortcutRegistrationCallbackTable registration{
      slot_free,
      slot_clone,
      [](std::uint64_t, CoreBuffer* result, CoreCallStatus* status) {
        shell->add("registration.reading");
        answer(result, lowered(no_registration()), status);
      },
      [](std::uint64_t, std::int8_t paused, std::int8_t*, CoreCallStatus* status) {
        shell->add("registration.pause_for_recording " + std::to_string(paused));
        ok(status);
      },
      [](std::uint64_t, std::int8_t*, CoreCallStatus* status) {
        shell->add("registration.refresh");
        ok(status);
      },
      [](std::uint64_t, std::int8_t*, CoreCallStatus* status) {
        shell->add("registration.retry");
        ok(status);
      }};
  static const KeyboardReadingsCallbackTable keyboard{
      slot_free, slot_clone, [](std::uint64_t, CoreBuffer key, CoreBuffer* result, CoreCallStatus* status) {
        (void)received(key);
        shell->add("keyboard.conflict");
        answer(result, {0}, status);
      }};
  static const RecordingKeysCallbackTable keys{
      slot_free, slot_clone,
      [](std::uint64_t, std::uint64_t sink, std::int8_t*, CoreCallStatus* status) {
        shell->keep("KeyRecordingSink", sink);
        ok(status);
      },
      [](std::uint64_t, CoreBuffer key, std::int8_t*, CoreCallStatus* status) {
        const auto bytes = received(key);
        shell->add(bytes == Bytes{0} ? "keys.finished none" : "keys.finished key");
        ok(status);
      }};
  static const PlatformSettingsCallbackTable platform{
      slot_free, slot_clone, [](std::uint64_t, CoreBuffer pane, std::int8_t* result, CoreCallStatus* status) {
        (void)received(pane);
        shell->add("platform.open_pane");
        *result = 1;
        ok(status);
      }};
  static const UpdaterCallbackTable updater{
      slot_free,
      slot_clone,
      [](std::uint64_t, CoreBuffer* result, CoreCallStatus* status) {
        shell->add("updater.state");
        answer(result, lowered(fgen::UpdaterState{fgen::UpdaterState::idle{std::nullopt}}), status);
      },
      [](std::uint64_t, std::uint64_t changes, std::int8_t*, CoreCallStatus* status) {
        shell->keep("UpdaterChanges", changes);
        ok(status);
      },
      [](std::uint64_t, std::int8_t* result, CoreCallStatus* status) {
        shell->add("updater.automatically_installs");
        *result = 0;
        ok(status);
      },
      [](std::uint64_t, std::int8_t on, std::int8_t*, CoreCallStatus* status) {
        shell->add("updater.set_automatically_installs " + std::to_string(on));
        ok(status);
      },
      [](std::uint64_t, std::int8_t*, CoreCallStatus* status) {
        shell->add("updater.check_now");
        ok(status);
      },
      [](std::uint64_t, std::int8_t*, CoreCallStatus* status) {
        shell->add("updater.install_now");
        ok(status);
      }};
  static const ReliabilitySwitchCallbackTable reliability{
      slot_free, slot_clone, [](std::uint64_t, std::int8_t on, std::int8_t*, CoreCallStatus* status) {
        shell->add("reliability.changed " + std::to_string(on));
        ok(status);
      }};
  static const AppInstallerCallbackTable installer{
      slot_free, slot_clone,
      [](std::uint64_t, std::int8_t* result, CoreCallStatus* status) {
        shell->add("installer.needs_move");
        *result = 0;
        ok(status);
      },
      [](std::uint64_t, std::uint64_t reply, std::int8_t*, CoreCallStatus* status) {
        shell->keep("MoveReply", reply);
        ok(status);
      }};
  static const SetupSignalsCallbackTable signals{
      slot_free, slot_clone, [](std::uint64_t, CoreBuffer signal, std::int8_t*, CoreCallStatus* status) {
        const auto bytes = received(signal);
        shell->add("signal " + std::to_string(bytes.empty() ? -1 : int{bytes.back()}));
        ok(status);
      }};
  static const ScreenObserverCallbackTable observer{
      slot_free, slot_clone, [](std::uint64_t handle, std::uint64_t revision, std::int8_t*, CoreCallStatus* status) {
        {
          std::lock_guard lock(shell->mutex);
          shell->told[handle] = std::max(shell->told[handle], revision);
        }
        shell->seen.notify_all();
        ok(status);
      }};
  velunor_ffi_fn_init_callback_vtable_loginitems(&login);
  velunor_ffi_fn_init_callback_vtable_shortcutregistration(&registration);
  velunor_ffi_fn_init_callback_vtable_keyboardreadings(&keyboard);
  velunor_ffi_fn_init_callback_vtable_recordingkeys(&keys);
  velunor_ffi_fn_init_callback_vtable_platformsettings(&platform);
  velunor_ffi_fn_init_callback_vtable_updater(&updater);
  velunor_ffi_fn_init_callback_vtable_reliabilityswitch(&reliability);
  velunor_ffi_fn_init_callback_vtable_appinstaller(&installer);
  velunor_ffi_fn_init_callback_vtable_setupsignals(&signals);
  velunor_ffi_fn_init_callback_vtable_screenobserver(&observer);
  velunor_ffi_fn_init_callback_vtable_appchooser(
      ffi::testing::slots_only<AppChooserCallbackTable, slot_free, slot_clone>());
  velunor_ffi_fn_init_callback_vtable_appnames(
      ffi::testing::slots_only<AppNamesCallbackTable, slot_free, slot_clone>());
  velunor_ffi_fn_init_callback_vtable_setuphotkey(
      ffi::testing::slots_only<SetupHotkeyCallbackTable, slot_free, slot_clone>());
  velunor_ffi_fn_init_callback_vtable_setupkeys(
      ffi::testing::slots_only<SetupKeysCallbackTable, slot_free, slot_clone>());
  velunor_ffi_fn_init_callback_vtable_trustprompt(
      ffi::testing::slots_only<TrustPromptCallbackTable, slot_free, slot_clone>());
  velunor_ffi_fn_init_callback_vtable_microphonepermission(
      ffi::testing::slots_only<MicrophonePermissionCallbackTable, slot_free, slot_clone>());
  velunor_ffi_fn_init_callback_vtable_thisdevicefacts(
      ffi::testing::slots_only<ThisDeviceFactsCallbackTable, slot_free, slot_clone>());
}

template <class T>
std::shared_ptr<T> from_shell(std::uint64_t handle) {
  return Converter<std::shared_ptr<T>>::lift(handle);
}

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

ScreenParts parts_for(pg::Platform platform) {
  ScreenParts parts;
  parts.context = std::make_shared<features::context::AppContext>(platform, features::links::Links{});
  parts.formatter = std::make_shared<features::testing::PlainFormatter>();
  parts.navigator = std::make_shared<features::testing::RecordingNavigator>();
  parts.link_opener = std::make_shared<features::testing::RecordingLinkOpener>();
  parts.permissions = std::make_shared<features::testing::FixedPermissions>(
      audio::microphone::MicrophoneAuthorization::Authorized, features::ports::AccessibilityTrust::trusted);
  parts.session_ends = std::make_shared<SessionEnds>();
  return parts;
}

// Tells the test when the hold keys changed in the device preferences.
class HoldKeysChanged final : public features::preferences::PreferenceChanges {
 public:
  std::string debug_form() const override { return "HoldKeysChanged"; }
  void hold_keys_changed() override { shell->add("preferences.hold_keys_changed"); }
  void bar_changed() override {}
};

// The core's side of the session ends, logged with the shell's calls so that
// their order shows.
struct LoggedCore final : CoreSessionEnds {
  void end_reliability() override { shell->add("core.end_reliability"); }
  void signed_out() override { shell->add("core.signed_out"); }
};

class Screens : public ::testing::Test {
 protected:
  void SetUp() override {
    shell = &shell_;
    register_tables();
  }
  void TearDown() override {
    CoreCallStatus status{};
    for (const auto handle : shell_.handed["KeyRecordingSink"]) velunor_ffi_fn_free_keyrecordingsink(handle, &status);
    for (const auto handle : shell_.handed["UpdaterChanges"]) velunor_ffi_fn_free_updaterchanges(handle, &status);
    for (const auto handle : shell_.handed["MoveReply"]) velunor_ffi_fn_free_movereply(handle, &status);
    runtime_->shutdown_and_join();
    shell = nullptr;
  }

  Shell shell_;
  std::shared_ptr<async::CoreRuntime> runtime_ = async::CoreRuntime::with_workers(2, "velunor-core").value();
  std::shared_ptr<async::TestClock> clock_ = std::make_shared<async::TestClock>();
  std::shared_ptr<preferences::DevicePreferencesObject> preferences_ =
      std::make_shared<preferences::DevicePreferencesObject>(fgen::PreferenceKeys::mac,
                                                             std::make_shared<features::testing::MemoryStore>(),
                                                             std::make_shared<HoldKeysChanged>());
  ScreenParts parts_ = parts_for(pg::Platform::macos);
};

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

// The screen's state once `done` holds of it, read after each revision the
// shell's observer was told.
template <class Screen, class Done>
auto until(const std::shared_ptr<Screen>& screen, std::uint64_t observer, Done done) {
  for (std::uint64_t revision = 1;; ++revision) {
    shell->wait_told(observer, revision);
    auto state = screen->state();
    if (done(state)) return state;
  }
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

// The practice dictation of a core with a dictation handle.
struct Practice final : session::PracticeDictation {
  void start(std::shared_ptr<session::practice::PracticeReport>) override {}
  void stop() override {}
};

// A microphone list as the setup page shows rows of.
struct Rows final : gen::MicrophoneInputsScreen {
  fgen::MicrophoneInputsState state() override { return {}; }
  std::uint64_t revision() override { return 1; }
  void send(const fgen::MicrophoneInputsIntent&) override {}
  void observe(const std::shared_ptr<gen::ScreenObserver>&) override {}
};

// Which of the setup flow's ports are present, in the bundle's order.
std::vector<std::string> present(const features::setup::SetupPorts& ports) {
  std::vector<std::string> out;
  const auto note = [&](const char* name, const auto& port) {
    if (port) out.emplace_back(name);
  };
  note("sign_in", ports.sign_in);
  note("session_end", ports.session_end);
  note("local", ports.local);
  note("signals", ports.signals);
  note("platform", ports.platform);
  note("device_gate", ports.device_gate);
  note("hotkey", ports.hotkey);
  note("keys", ports.keys);
  note("keyboard", ports.keyboard);
  note("trust", ports.trust);
  note("microphone", ports.microphone);
  note("microphone_rows", ports.microphone_rows);
  note("practice", ports.practice);
  note("context_preference", ports.context_preference);
  note("profession_preference", ports.profession_preference);
  note("reliability", ports.reliability);
  note("adoption", ports.adoption);
  return out;
}

class SetupScreens : public Screens {
 protected:
  void TearDown() override {
    if (core_) {
      asio_run(core_->shutdown_completed());
    }
    Screens::TearDown();
    std::error_code ignored;
    if (!caches_.empty()) std::filesystem::remove_all(caches_, ignored);
  }
  template <class Work>
  static void asio_run(Work work) {
    async::spawned(work.runtime.executor(), std::move(work.work)).get();
  }

  // A core with a server client on loopback whose shell identity is
  // `identity`; nothing is enrolled.
  const std::optional<core::ClientParts>& client(
      std::shared_ptr<gen::IdentityProvider> identity = std::make_shared<ffi::testing::SignedInIdentity>()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "velunor-ffi-setup-XXXXXX").string();
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    caches_ = pattern;
    auto made = core::Core::with_seams(
        ffi::testing::loopback_config(server_.port(), caches_.string()),
        gen::PlatformPorts{std::make_shared<ffi::testing::TestKeys>(), std::make_shared<ffi::testing::MemoryStore>(),
                           std::move(identity), std::make_shared<ffi::testing::KeepAll>(), std::nullopt, std::nullopt},
        {});
    EXPECT_TRUE(made);
    core_ = *made;
    return core_->client_parts();
  }

  gen::SetupScreenPorts bare_ports() {
    return {identity_,
            preferences_->setup_local(),
            from_shell<gen::SetupSignals>(kSignals),
            from_shell<gen::PlatformSettings>(kPlatform),
            from_shell<gen::ThisDeviceFacts>(kFacts),
            from_shell<gen::MicrophonePermission>(kPermission),
            std::nullopt,
            std::nullopt,
            std::nullopt,
            std::nullopt,
            std::nullopt,
            std::nullopt};
  }

  std::shared_ptr<ffi::testing::SignedInIdentity> identity_ = std::make_shared<ffi::testing::SignedInIdentity>();
  client::testing::TestHttpServer server_;
  std::filesystem::path caches_;
  std::shared_ptr<core::Core> core_;
};

TEST_F(SetupScreens, TheBundleHoldsEachOptionalPortExactlyWhenItsSourceIsThere) {
  auto full = bare_ports();
  full.rows = std::make_shared<Rows>();
  full.hotkey = from_shell<gen::SetupHotkey>(kHotkey);
  full.keys = from_shell<gen::SetupKeys>(kSetupKeys);
  full.keyboard = from_shell<gen::KeyboardReadings>(kKeyboard);
  full.trust = from_shell<gen::TrustPrompt>(kTrust);
  full.reliability = from_shell<gen::ReliabilitySwitch>(kReliability);
  const setup::SetupContext bare{runtime_->handle(), parts_, std::nullopt, nullptr, nullptr};
  EXPECT_EQ(present(setup::setup_ports(bare, bare_ports())),
            (std::vector<std::string>{"sign_in", "session_end", "local", "signals", "platform", "microphone"}));

  const auto& parts = client();
  ASSERT_TRUE(parts);
  const auto banner = ServiceScreen::spawn(runtime_->handle(), parts_);
  auto account = content::AccountScreen::spawn(runtime_->handle(), parts, parts_, banner->link());
  const setup::SetupContext rich{runtime_->handle(), parts_, parts, std::make_shared<Practice>(), account};
  EXPECT_EQ(present(setup::setup_ports(rich, full)),
            (std::vector<std::string>{"sign_in", "session_end", "local", "signals", "platform", "device_gate", "hotkey",
                                      "keys", "keyboard", "trust", "microphone", "microphone_rows", "practice",
                                      "context_preference", "profession_preference", "reliability", "adoption"}));
}

TEST_F(SetupScreens, WithoutAServerClientSetupStartsAndSigningOutSignsOnlyTheIdentityOut) {
  auto core = std::make_shared<LoggedCore>();
  ASSERT_TRUE(parts_.session_ends->set(core));
  const setup::SetupContext context{runtime_->handle(), parts_, std::nullopt, nullptr, nullptr};
  const auto screen = setup::SetupScreen::spawn(context, bare_ports());
  const auto handle = Converter<std::shared_ptr<setup::SetupScreen>>::lower(screen);
  CoreCallStatus status{};
  velunor_ffi_fn_method_setupscreen_observe(velunor_ffi_fn_clone_setupscreen(handle, &status), kObserver, &status);
  // The signed-in user is past the sign-in page once the identity answered.
  until(screen, kObserver,
        [](const auto& state) { return !std::holds_alternative<fgen::SetupPage::blank>(state.page.value); });
  status = {};
  velunor_ffi_fn_method_setupscreen_send(velunor_ffi_fn_clone_setupscreen(handle, &status), shell_buffer(tag(99)),
                                         &status);
  const auto refused = outcome(status);
  EXPECT_TRUE(refused.starts_with("2 Failed to convert arg 'intent':")) << refused;
  status = {};
  status = {};
  EXPECT_EQ(
      velunor_ffi_fn_method_setupscreen_setup_completed(velunor_ffi_fn_clone_setupscreen(handle, &status), &status), 0);

  const auto ports = setup::setup_ports(context, bare_ports());
  std::optional<std::expected<void, client::error::ClientError>> done;
  async::spawned(runtime_->handle().executor(), async::kept_in(done, ports.session_end->sign_out())).get();
  EXPECT_TRUE(*done);
  EXPECT_EQ(identity_->sign_outs.load(), 1);
  EXPECT_EQ(shell_.count("core.signed_out"), 1U);
  velunor_ffi_fn_free_setupscreen(handle, &status);
}

// The shell's identity of a user who signs in with a code sent by e-mail:
// signed out until the right code is verified with the challenge it handed
// out for the address. Its calls join the shell's log.
class EmailIdentity final : public gen::IdentityProvider {
 public:
  static constexpr std::string_view kCode = "123456";
  struct Challenge final : gen::IdentityChallenge {};
  const std::shared_ptr<gen::IdentityChallenge> challenge = std::make_shared<Challenge>();

  void access_token(const std::shared_ptr<gen::TokenReply>& reply) override { reply->finish("token-1"); }
  void refreshed_access_token(const std::shared_ptr<gen::TokenReply>& reply) override { reply->finish("token-2"); }
  void state(const std::shared_ptr<gen::IdentityStateReply>& reply) override {
    reply->finish(signed_in_ ? client::signer::IdentityState::signedIn : client::signer::IdentityState::signedOut);
  }
  void sign_out(const std::shared_ptr<gen::DoneReply>& reply) override {
    signed_in_ = false;
    reply->finish();
  }
  void account_email(const std::shared_ptr<gen::EmailReply>& reply) override {
    reply->finish(signed_in_ ? std::optional<std::string>("ada@example.com") : std::nullopt);
  }
  void sign_in(const fgen::BrowserRoute&, const std::shared_ptr<gen::DoneReply>&) override {
    shell->add("identity.sign_in");
  }
  void start_email_code(const std::string& address, const std::shared_ptr<gen::ChallengeReply>& reply) override {
    shell->add("identity.start_email_code " + address);
    reply->finish(challenge);
  }
  void verify_email_code(const std::string& code, const std::shared_ptr<gen::IdentityChallenge>& with,
                         const std::shared_ptr<gen::DoneReply>& reply) override {
    const bool own = with == challenge;
    shell->add("identity.verify_email_code " + code + (own ? " with its challenge" : " with another challenge"));
    if (!own || code != kCode) {
      reply->fail(client::error::IdentityFailure::codeIncorrect);
      return;
    }
    signed_in_ = true;
    reply->finish();
  }
  void resend_email_code(const std::shared_ptr<gen::IdentityChallenge>&,
                         const std::shared_ptr<gen::DoneReply>& reply) override {
    shell->add("identity.resend_email_code");
    reply->finish();
  }
  void social_providers(const std::shared_ptr<gen::SocialReply>&) override {}

 private:
  std::atomic<bool> signed_in_ = false;
};

// The shell's description of this Mac, answered on the calling thread.
void register_this_device() {
  static const ThisDeviceFactsCallbackTable facts{
      slot_free, slot_clone,
      [](std::uint64_t, CoreBuffer* result, CoreCallStatus* status) {
        shell->add("facts.host_name");
        answer(result, ffi::testing::bytes({{1}, ffi::testing::text("Ada's Mac")}), status);
      },
      [](std::uint64_t, CoreBuffer name, CoreBuffer* result, CoreCallStatus* status) {
        const std::string asked = ffi::testing::text_of(name);
        shell->add("facts.describe " + asked);
        answer(result, lowered(fgen::ThisDevice{asked, "M4", "macOS 15.2"}), status);
      }};
  velunor_ffi_fn_init_callback_vtable_thisdevicefacts(&facts);
}

// The sign-in page of the state, if it shows one.
const auto* sign_in_page(const fgen::SetupScreenState& state) {
  const auto* page = std::get_if<fgen::SetupPage::signIn>(&state.page.value);
  return page ? &page->page : nullptr;
}
auto signing_in(fgen::SetupSignInScreen screen) {
  return [screen](const fgen::SetupScreenState& state) {
    const auto* page = sign_in_page(state);
    return page && page->screen == screen && !page->spinner;
  };
}

// The core's own setup values as the shell hands them back, whose reads wait
// while the test holds them. The flow moves from one step to the next only
// on fresh readings, so a held read keeps the next step, and what it reads
// from the account, from starting.
class HeldSetupLocal final : public gen::SetupLocal {
 public:
  explicit HeldSetupLocal(std::shared_ptr<gen::SetupLocal> values) : values_(std::move(values)) {}

  fgen::SetupLocalValues read() override {
    {
      std::unique_lock lock(mutex_);
      let_go_.wait(lock, [&] { return !held_; });
    }
    return values_->read();
  }
  void write(const fgen::SetupLocalChange& change) override { values_->write(change); }

  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    let_go_.notify_all();
  }

 private:
  std::shared_ptr<gen::SetupLocal> values_;
  std::mutex mutex_;
  std::condition_variable let_go_;
  bool held_ = false;
};

TEST_F(SetupScreens, ANewUserSignsInByMailAndApprovesThisMacAtTheServer) {
  namespace samples = client::testing::bootstrap_samples;
  using SI = fgen::SetupScreenIntent;
  using In = fgen::SetupSignInIntent;
  constexpr std::string_view kEnroll = "/v1/devices/enroll";
  constexpr std::string_view kBootstrap = "/v1/bootstrap";
  constexpr std::uint64_t kAccountObserver = 39;
  register_this_device();
  auto identity = std::make_shared<EmailIdentity>();
  const auto& parts = client(identity);
  ASSERT_TRUE(parts);
  client::testing::ScriptedControlApi api(server_);
  const auto device = samples::device(samples::kFirstDevice);
  api.answer_in_turn("POST", kEnroll, {client::testing::HttpReply::with_status(201, device)});
  api.answer_in_turn("GET", kBootstrap,
                     {client::testing::HttpReply::with_status(
                         200, samples::body("[" + device + "]", R"(,"policyContract":"api-policy-2")" +
                                                                    std::string(samples::kCapabilities)))});

  const auto banner = ServiceScreen::spawn(runtime_->handle(), parts_);
  const auto account = content::AccountScreen::spawn(runtime_->handle(), parts, parts_, banner->link());
  account->observe(from_shell<gen::ScreenObserver>(kAccountObserver));
  auto ports = bare_ports();
  ports.identity = identity;
  const auto local = std::make_shared<HeldSetupLocal>(ports.local);
  ports.local = local;
  const setup::SetupContext context{runtime_->handle(), parts_, parts, nullptr, account};
  const auto screen = setup::SetupScreen::spawn(context, ports);
  const auto handle = Converter<std::shared_ptr<setup::SetupScreen>>::lower(screen);
  CoreCallStatus status{};
  velunor_ffi_fn_method_setupscreen_observe(velunor_ffi_fn_clone_setupscreen(handle, &status), kObserver, &status);
  const auto send = [&](const fgen::SetupScreenIntent& intent) {
    CoreCallStatus sent{};
    velunor_ffi_fn_method_setupscreen_send(velunor_ffi_fn_clone_setupscreen(handle, &sent),
                                           shell_buffer(lowered(intent)), &sent);
    EXPECT_EQ(outcome(sent), "0");
  };

  // The code sent to the address is verified with the shell's own challenge.
  until(screen, kObserver, signing_in(fgen::SetupSignInScreen::welcome));
  send(features::setup::state::screen_intent(In{In::chooseEmail{}}));
  until(screen, kObserver, signing_in(fgen::SetupSignInScreen::emailEntry));
  send({SI::address{"ada@example.com"}});
  send({SI::submitAddress{}});
  until(screen, kObserver, signing_in(fgen::SetupSignInScreen::code));
  send({SI::code{std::string(EmailIdentity::kCode)}});

  // Nothing is enrolled, so the device check asks for approval without a
  // word to the server, describing this Mac by its host name.
  const auto approval = until(screen, kObserver, signing_in(fgen::SetupSignInScreen::approval));
  EXPECT_EQ(sign_in_page(approval)->body,
            "Ada's Mac (M4, macOS 15.2). You can remove it later on the Velunor website.");
  EXPECT_TRUE(api.requests().empty());
  // For a new user the step after the sign-in, the profession, reads the
  // account from the server itself. Holding the setup values the walk to it
  // asks for keeps that read back until the account pane's reads are counted.
  local->hold();
  // A check that ends the test early still lets the held read go before the
  // core stops.
  struct LetGo {
    HeldSetupLocal& values;
    ~LetGo() { values.release(); }
  } const let_go{*local};
  send(features::setup::state::screen_intent(In{In::addThisDevice{}}));

  // Approval enrols at the server and the account pane is handed the
  // snapshot it answered with.
  const auto shown = until(account, kAccountObserver, [](const fgen::AccountState& state) {
    return std::holds_alternative<fgen::AccountBody::account>(state.body.value) && state.subtitle;
  });
  EXPECT_EQ(shown.subtitle, std::optional<std::string>("ada@example.com"));
  EXPECT_EQ(api.count("POST", kEnroll), 1U);
  EXPECT_NE(api.requests("POST", kEnroll).at(0).body.find(R"("name":"Ada's Mac")"), std::string::npos);
  EXPECT_EQ(api.count("GET", kBootstrap), 1U) << "the account pane reads nothing again";
  // Let go, the flow walks on past the sign-in.
  local->release();
  until(screen, kObserver, [](const auto& state) { return sign_in_page(state) == nullptr; });
  // The approval names this Mac as the page showed it, without asking the
  // shell again.
  Log asked;
  {
    std::lock_guard lock(shell_.mutex);  // the flow's later signals may still arrive
    std::copy_if(shell_.log.begin(), shell_.log.end(), std::back_inserter(asked),
                 [](const std::string& call) { return call.starts_with("identity.") || call.starts_with("facts."); });
  }
  EXPECT_EQ(asked,
            (Log{"identity.start_email_code ada@example.com", "identity.verify_email_code 123456 with its challenge",
                 "facts.host_name", "facts.describe Ada's Mac"}));
  velunor_ffi_fn_free_setupscreen(handle, &status);
}

}  // namespace velunor::ffi::screens::settings_and_setup_test
