#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VelunorCore/generated/preference_ports_objects.hpp"
#include "VelunorPlatform/Simulated/manual_host_clock.hpp"
#include "VelunorPlatform/Views/Probe/probe.hpp"
#include "VelunorPresentation/settings_pane_view.hpp"
#include "VelunorPresentation/settings_store.hpp"
#include "core/main_thread.hpp"
#include "main_changes.hpp"
#include "screen_core.hpp"
#include "screen_ports/settings_ports.hpp"

namespace VelunorPresentation::settings_panes_road_test {
namespace {

namespace Views = VelunorPlatform::Views;
using namespace VelunorCore;

// The settings pane frame in a window over a test core's settings screen,
// with the shell's settings ports of the binding's test tree.
struct PanesRoad : VelunorScreenSupport::Testing::ScreenCore {
  void SetUp() override {
    auto block = CoreTesting{9, TestClockMode{TestClockMode::manual{TestClock::new_()}}, 1'700'000'000'000, {}, {}, {}, {}};
    auto built = Core::new_(config(std::nullopt, block), PlatformPorts{signer, store, identity, exclusion, std::nullopt, screens.services()});
    ASSERT_TRUE(built);
    core = kept(std::move(*built));
    prefs = DevicePreferences::make(PreferenceKeys::mac, defaults, changes, std::nullopt);
    auto screen = core->settingsScreen(settings.ports(prefs->localSettings(), false), std::nullopt, SettingsPane::general);
    ASSERT_TRUE(screen && *screen);
    main.run([&] {
      section = SettingsSection::make(main.queue, *screen, nullptr, nullptr);
      section->store->onChange = [this, own = section->store->onChange](const SettingsState& state) {
        own(state);
        told();
      };
      window = std::make_unique<Views::ViewWindow>(main.queue, clock, "settings",
                                                   [this] { return SettingsPaneView{section, "Settings"}.body(); });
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

  void told() { mainChanges.told(); }
  // Blocks until `done`, asked on the main thread after each change the
  // store applied there, holds.
  bool waitUntil(const std::function<bool()>& done) { return mainChanges.waitUntil(done); }

  // What the window shows, read on the main thread once what is queued
  // there before has run.
  template <typename F>
  auto shown(F read) {
    return main.run([&] { return read(Views::Probe(main.queue, *window)); });
  }

  VelunorCore::testing::MainThread main;
  VelunorPlatform::Simulated::ManualHostClock clock;
  VelunorCore::testing::TemporaryDirectory home;
  VelunorCore::testing::SettingsShell settings{&main.queue};
  std::shared_ptr<VelunorCore::testing::RecordingKeyValueStore> defaults =
      std::make_shared<VelunorCore::testing::RecordingKeyValueStore>(settings.log, home.path() / "defaults");
  std::shared_ptr<VelunorCore::testing::RecordingPreferenceChanges> changes =
      std::make_shared<VelunorCore::testing::RecordingPreferenceChanges>(settings.log);
  std::shared_ptr<Core> core;
  std::shared_ptr<DevicePreferences> prefs;
  std::shared_ptr<SettingsSection> section;
  std::unique_ptr<Views::ViewWindow> window;
  Testing::MainChanges mainChanges{main};
};

TEST_F(PanesRoad, ASwitchMovesOnlyWhenTheCorePublishesAndASelectSwapsThePaneInTheSameScrollView) {
  constexpr const char* sounds = "settings.general.sounds";
  main.run([&] { section->send({SettingsIntent::shown{}}); });
  ASSERT_TRUE(waitUntil([&] { return section->state().general.sounds.enabled; }));
  const bool before = main.run([&] { return section->state().general.sounds.on; });

  // The flip sends the record's intent; the switch waits for the core.
  const auto flipped = main.run([&] {
    const Views::Probe probe(main.queue, *window);
    EXPECT_TRUE(window->toggle(probe.find(sounds).identity));
    return probe.find(sounds).node.isOn;
  });
  EXPECT_EQ(flipped, before);
  ASSERT_TRUE(waitUntil([&] { return section->state().general.sounds.on != before; }));
  EXPECT_EQ(shown([&](const Views::Probe& probe) { return probe.find(sounds).node.isOn; }), !before);
  ASSERT_TRUE(settings.log->waitFor("store.setBool velunor.v1.dictationSounds"));

  const auto scroll = shown([&](const Views::Probe&) { return window->root().children.at(2).identity; });
  main.run([&] { section->send({SettingsIntent::select{SettingsPane::privacy}}); });
  ASSERT_TRUE(waitUntil([&] { return section->state().selection == SettingsPane::privacy; }));
  EXPECT_TRUE(shown([&](const Views::Probe& probe) { return probe.exists("settings.privacy.voice"); }));
  EXPECT_FALSE(shown([&](const Views::Probe& probe) { return probe.exists(sounds); }));
  EXPECT_EQ(shown([&](const Views::Probe&) { return window->root().children.at(2).identity; }), scroll);
}

}  // namespace
}  // namespace VelunorPresentation::settings_panes_road_test
