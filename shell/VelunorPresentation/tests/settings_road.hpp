#pragma once

// The settings screen of a test core as the roads make it: the shell's
// settings ports of the binding's test tree, with the device preferences
// over user defaults in a file of the test's own; and a fixture that holds
// the settings section over such a screen on the shell's main thread and
// shows what the test draws of it in one window.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "VelunorCore/generated/preference_ports_objects.hpp"
#include "VelunorPlatform/Simulated/manual_host_clock.hpp"
#include "VelunorPlatform/Views/Runtime/window.hpp"
#include "VelunorPresentation/settings_store.hpp"
#include "core/main_thread.hpp"
#include "main_changes.hpp"
#include "screen_core.hpp"
#include "screen_ports/settings_ports.hpp"

namespace VelunorPresentation::Testing {

// One of each settings port over one call log, and the device preferences
// the core reads the local settings through, kept in a temporary folder.
struct SettingsShellOnDisk : VelunorCore::testing::SettingsShell {
  explicit SettingsShellOnDisk(VelunorPlatform::MainQueue& main) : SettingsShell(&main) {}

  // The core's settings screen on the general pane, with or without the
  // optional ports (the updater among them), changed by `adjust` when given;
  // none when the core makes none.
  std::shared_ptr<VelunorCore::SettingsScreen> screen(
      const VelunorCore::Core& core, bool optionals,
      const std::function<void(VelunorCore::SettingsPorts&)>& adjust = {}) {
    prefs = VelunorCore::DevicePreferences::new_(VelunorCore::PreferenceKeys::mac, defaults, changes, std::nullopt);
    auto made = ports(prefs->localSettings(), optionals);
    if (adjust) adjust(made);
    auto screen = core.settingsScreen(made, std::nullopt, VelunorCore::SettingsPane::general);
    return screen ? std::move(*screen) : nullptr;
  }

  VelunorCore::testing::TemporaryDirectory home;
  std::shared_ptr<VelunorCore::testing::RecordingKeyValueStore> defaults =
      std::make_shared<VelunorCore::testing::RecordingKeyValueStore>(log, home.path() / "defaults");
  std::shared_ptr<VelunorCore::testing::RecordingPreferenceChanges> changes =
      std::make_shared<VelunorCore::testing::RecordingPreferenceChanges>(log);
  std::shared_ptr<VelunorCore::DevicePreferences> prefs;
};

// The settings section over the settings screen of a client-less test core
// on its manual clock; the test opens the window that draws it. A road that
// needs other ports than the test shell's changes them in `adjust`, which
// runs before the core makes the screen.
struct SettingsRoad : VelunorScreenSupport::Testing::ScreenCore {
  explicit SettingsRoad(bool optionals) : optionals_(optionals) {}

  void SetUp() override {
    auto block = VelunorCore::CoreTesting{
        9,
        VelunorCore::TestClockMode{VelunorCore::TestClockMode::manual{VelunorCore::TestClock::new_()}},
        1'700'000'000'000,
        {},
        {},
        {},
        {}};
    auto built = VelunorCore::Core::new_(
        config(std::nullopt, block),
        VelunorCore::PlatformPorts{signer, store, identity, exclusion, std::nullopt, screens.services()});
    ASSERT_TRUE(built);
    core = kept(std::move(*built));
    auto screen = settings.screen(*core, optionals_, [this](VelunorCore::SettingsPorts& ports) { adjust(ports); });
    ASSERT_TRUE(screen);
    main.run([&] {
      section = SettingsSection::make(main.queue, screen, nullptr, nullptr);
      section->store->onChange = [this, own = section->store->onChange](const VelunorCore::SettingsState& state) {
        own(state);
        mainChanges.told();
      };
    });
  }
  void TearDown() override {
    main.run([&] {
      window.reset();
      section.reset();
    });
    if (core) shutDown(core);
    ScreenCore::TearDown();
  }

  // Draws `body` in the road's window.
  void open(std::string name, std::function<VelunorPlatform::Views::Node()> body) {
    main.run([&] {
      window =
          std::make_unique<VelunorPlatform::Views::ViewWindow>(main.queue, clock, std::move(name), std::move(body));
    });
  }
  // Blocks until `done`, asked on the main thread after each change the
  // store applied there, holds.
  bool waitUntil(const std::function<bool()>& done) { return mainChanges.waitUntil(done); }
  virtual void adjust(VelunorCore::SettingsPorts& /*ports*/) {}

  VelunorCore::testing::MainThread main;
  VelunorPlatform::Simulated::ManualHostClock clock;
  SettingsShellOnDisk settings{main.queue};
  std::shared_ptr<VelunorCore::Core> core;
  std::shared_ptr<SettingsSection> section;
  std::unique_ptr<VelunorPlatform::Views::ViewWindow> window;
  MainChanges mainChanges{main};

 private:
  bool optionals_;
};

}  // namespace VelunorPresentation::Testing
