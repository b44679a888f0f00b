#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sample_buffers.hpp"
#include "values/scripted_shell.hpp"
#include "values/value_tables.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/features/testing/content_ports.hpp"
#include "velunor/features/testing/memory_store.hpp"
#include "velunor/features/testing/plain_formatter.hpp"
#include "velunor/ffi/generated/audio_ports_converters.hpp"
#include "velunor/ffi/generated/screen_ports_converters.hpp"
#include "velunor/ffi/generated/settings_port_interfaces_converters.hpp"
#include "velunor/ffi/generated/settings_ports_converters.hpp"
#include "velunor/ffi/generated/setup_ports_converters.hpp"
#include "velunor/ffi/generated/velunor_core.h"
#include "velunor/ffi/preferences/device_preferences_object.hpp"
#include "velunor/ffi/screens/parts/screen_parts.hpp"
#include "velunor/ffi/screens/setup/session_end.hpp"

// The settings window's and the first-run setup's shell: its services are C
// tables that log every call, the core objects it was handed and the
// revisions its observers were told, the settings' ports as the shell fills
// them in, and the screens' fixture over the core's own device preferences
// and the manual test clock.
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
inline Shell* shell = nullptr;

inline void slot_free(std::uint64_t) {}
inline std::uint64_t slot_clone(std::uint64_t handle) { return handle; }
inline void ok(CoreCallStatus* status) { status->code = 0; }
inline void answer(CoreBuffer* result, const Bytes& bytes, CoreCallStatus* status) {
  *result = shell_buffer(bytes);
  ok(status);
}

// The shell's handles of its services (odd: the shell made them).
inline constexpr std::uint64_t kLogin = 1, kRegistration = 3, kKeyboard = 5, kKeys = 7, kPlatform = 9, kUpdater = 11,
                               kChooser = 13, kNames = 15, kReliability = 17, kInstaller = 19, kSignals = 21,
                               kObserver = 23, kSheetObserver = 25, kHotkey = 27, kSetupKeys = 29, kTrust = 31,
                               kPermission = 33, kFacts = 35, kLocal = 37;

inline fgen::RegistrationReading no_registration() {
  return {fgen::KeyRegistration{fgen::KeyRegistration::noKey{}},
          {},
          fgen::ReplacementShortcut{fgen::ReplacementShortcut::unavailable{}}};
}

inline void register_tables() {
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
inline gen::SettingsPorts settings_ports(std::shared_ptr<gen::LocalSettings> local, Optional given = {}) {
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

inline ScreenParts parts_for(pg::Platform platform) {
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

}  // namespace velunor::ffi::screens::settings_and_setup_test
