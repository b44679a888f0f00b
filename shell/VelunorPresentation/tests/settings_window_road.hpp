#pragma once

// A window over the settings screen of a test core made through the
// binding, with the shell's settings ports of the binding's test tree, on a
// main thread of the test's own. Each change the settings store applies on
// main wakes the test.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "VelunorCore/generated/preference_ports_objects.hpp"
#include "VelunorPlatform/Simulated/manual_host_clock.hpp"
#include "VelunorPlatform/Views/Probe/probe.hpp"
#include "VelunorPresentation/settings_store.hpp"
#include "core/main_thread.hpp"
#include "main_changes.hpp"
#include "screen_core.hpp"
#include "screen_ports/settings_ports.hpp"

namespace VelunorPresentation::Testing {

struct SettingsWindowRoad : VelunorScreenSupport::Testing::ScreenCore {
  // Makes the core and its settings screen on the general pane over the
  // test shell's ports (with its optional ones when `optionals`), changed
  // by `adjust` when given, then on main the section and the window.
  void openWindow(const std::string& name, std::function<VelunorPlatform::Views::Node()> body, bool optionals = true,
                  const std::function<void(VelunorCore::SettingsPorts&)>& adjust = {}) {
    namespace VC = VelunorCore;
    auto block = VC::CoreTesting{
        9, VC::TestClockMode{VC::TestClockMode::manual{VC::TestClock::new_()}}, 1'700'000'000'000, {}, {}, {}, {}};
    auto built = VC::Core::new_(config(std::nullopt, block),
                                VC::PlatformPorts{signer, store, identity, exclusion, std::nullopt, screens.services()});
    ASSERT_TRUE(built);
    core = kept(std::move(*built));
    prefs = VC::DevicePreferences::make(VC::PreferenceKeys::mac, defaults, changes, std::nullopt);
    auto ports = settings.ports(prefs->localSettings(), optionals);
    if (adjust) adjust(ports);
    auto screen = core->settingsScreen(ports, std::nullopt, VC::SettingsPane::general);
    ASSERT_TRUE(screen && *screen);
    main.run([&] {
      section = SettingsSection::make(main.queue, *screen, nullptr, nullptr);
      section->store->onChange = [this, own = section->store->onChange](const VC::SettingsState& state) {
        own(state);
        mainChanges.told();
      };
      window = std::make_unique<VelunorPlatform::Views::ViewWindow>(main.queue, clock, name, std::move(body));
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

  VelunorCore::testing::MainThread main;
  VelunorPlatform::Simulated::ManualHostClock clock;
  VelunorCore::testing::TemporaryDirectory home;
  VelunorCore::testing::SettingsShell settings{&main.queue};
  std::shared_ptr<VelunorCore::testing::RecordingKeyValueStore> defaults =
      std::make_shared<VelunorCore::testing::RecordingKeyValueStore>(settings.log, home.path() / "defaults");
  std::shared_ptr<VelunorCore::testing::RecordingPreferenceChanges> changes =
      std::make_shared<VelunorCore::testing::RecordingPreferenceChanges>(settings.log);
  std::shared_ptr<VelunorCore::Core> core;
  std::shared_ptr<VelunorCore::DevicePreferences> prefs;
  std::shared_ptr<SettingsSection> section;
  std::unique_ptr<VelunorPlatform::Views::ViewWindow> window;
  MainChanges mainChanges{main};
};

}  // namespace VelunorPresentation::Testing
