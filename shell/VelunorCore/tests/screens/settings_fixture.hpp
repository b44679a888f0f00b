#pragma once

// The settings window of a core made through the binding: the shell's
// settings ports of the test tree, device preferences over the shell's user
// defaults in a temporary file, and a main thread run by the platform's main
// queue.

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "VelunorCore/generated/preference_ports_objects.hpp"
#include "VelunorCore/generated/settings_and_setup_screens_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "held_ports.hpp"
#include "screen_ports/settings_ports.hpp"
#include "screens/screen_fixture.hpp"

namespace VelunorCore::testing::screens {

// How many shell objects every table of the settings ports and the device
// preferences holds.
inline std::size_t settingsPortsHeld() {
  return held<LocalSettings>() + held<LoginItems>() + held<ShortcutRegistration>() + held<KeyboardReadings>() +
         held<RecordingKeys>() + held<PlatformSettings>() + held<Updater>() + held<AppChooser>() + held<AppNames>() +
         held<ReliabilitySwitch>() + held<AppInstaller>() + held<KeyValueStore>() + held<PreferenceChanges>() +
         held<SwitchNote>();
}

struct SettingsCore : ScreenCore {
  SettingsCore() {
    mainThread = std::thread([this] { main.run(); });
    // From here on the queue runs: a stop ends it.
    main.dispatchSync([] {});
  }
  ~SettingsCore() override {
    main.stop();
    mainThread.join();
  }

  // The shell's device preferences over its store, with the change listener
  // and without a note, as the application makes them.
  std::shared_ptr<DevicePreferences> preferences() const {
    return DevicePreferences::new_(PreferenceKeys::mac, defaults, changes, std::nullopt);
  }
  // The settings screen of `core` over the shell's ports and the local
  // settings of `prefs`.
  std::shared_ptr<SettingsScreen> opened(const Core& core, const DevicePreferences& prefs, SettingsPane pane,
                                         bool optionals = true) const {
    auto screen = core.settingsScreen(settings.ports(prefs.localSettings(), optionals), std::nullopt, pane);
    if (!screen) {
      ADD_FAILURE() << "the core made no settings screen";
      return nullptr;
    }
    return std::move(*screen);
  }
  // Ports only the core holds, each of which tells `screens.releases` when
  // it goes; the chooser is `chooser` when one is given.
  SettingsPorts lentPorts(std::shared_ptr<LocalSettings> local, std::shared_ptr<AppChooser> chooser = nullptr) {
    const auto& log = settings.log;
    if (!chooser) chooser = screens.lent<ScriptedChooser>(log);
    return SettingsPorts{std::move(local),
                         screens.lent<ScriptedLoginItems>(log),
                         screens.lent<ScriptedRegistration>(log),
                         screens.lent<ScriptedKeyboard>(log),
                         screens.lent<ScriptedRecordingKeys>(log, &main),
                         screens.lent<ScriptedPlatformSettings>(log),
                         screens.lent<ScriptedUpdater>(log),
                         std::move(chooser),
                         screens.lent<ScriptedAppNames>(log),
                         screens.lent<RecordingReliabilitySwitch>(log),
                         screens.lent<ScriptedInstaller>(log)};
  }
  void onMain(const std::function<void()>& work) { main.dispatchSync(work); }
  std::thread::id mainId() {
    std::thread::id id;
    onMain([&] { id = std::this_thread::get_id(); });
    return id;
  }

  VelunorPlatform::MainQueue main{1};
  std::thread mainThread;
  TemporaryDirectory home;
  SettingsShell settings{&main};
  std::shared_ptr<RecordingKeyValueStore> defaults =
      std::make_shared<RecordingKeyValueStore>(settings.log, home.path() / "defaults");
  std::shared_ptr<RecordingPreferenceChanges> changes = std::make_shared<RecordingPreferenceChanges>(settings.log);
};

}  // namespace VelunorCore::testing::screens
