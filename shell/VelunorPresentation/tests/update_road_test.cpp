#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorCore/generated/preference_ports_objects.hpp"
#include "VelunorPlatform/Simulated/manual_host_clock.hpp"
#include "VelunorPlatform/Views/Probe/probe.hpp"
#include "VelunorPresentation/service_views.hpp"
#include "VelunorPresentation/settings_store.hpp"
#include "core/main_thread.hpp"
#include "kit_probe.hpp"
#include "main_changes.hpp"
#include "screen_core.hpp"
#include "screen_ports/settings_ports.hpp"

namespace VelunorPresentation::update_road_test {
namespace {

namespace Views = VelunorPlatform::Views;
using namespace VelunorCore;

// The heading, the sentences and the buttons' titles, in reading order.
std::vector<std::string> textsOf(const UpdateWindowState& state) {
  std::vector<std::string> texts{state.heading};
  texts.insert(texts.end(), state.sentences.begin(), state.sentences.end());
  for (const auto& control : state.controls) texts.push_back(control.title);
  return texts;
}

// The update window over the settings screen of a test core, with the
// shell's optional settings ports in place so that the core has an updater,
// which the test moves through its states.
struct UpdateRoad : VelunorScreenSupport::Testing::ScreenCore {
  void SetUp() override {
    auto block = CoreTesting{9, TestClockMode{TestClockMode::manual{TestClock::new_()}}, 1'700'000'000'000, {}, {}, {}, {}};
    auto built = Core::new_(config(std::nullopt, block), PlatformPorts{signer, store, identity, exclusion, std::nullopt, screens.services()});
    ASSERT_TRUE(built);
    core = kept(std::move(*built));
    prefs = DevicePreferences::make(PreferenceKeys::mac, defaults, changes, std::nullopt);
    auto screen = core->settingsScreen(settings.ports(prefs->localSettings()), std::nullopt, SettingsPane::general);
    ASSERT_TRUE(screen && *screen);
    main.run([&] {
      section = SettingsSection::make(main.queue, *screen, nullptr, nullptr);
      section->store->onChange = [this, own = section->store->onChange](const SettingsState& state) {
        own(state);
        mainChanges.told();
      };
      window = std::make_unique<Views::ViewWindow>(main.queue, clock, "update", [this] {
        return UpdateView{section, "2.0", [this](UpdateWindowIntent intent) { performed.push_back(intent); }, nullptr}.body();
      });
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

  // The texts the window shows, read on the main thread.
  std::vector<std::string> texts() {
    return main.run([&] {
      Views::Probe probe(main.queue, *window);
      probe.settle();
      std::vector<std::string> out;
      for (const auto* text : Testing::findAll(window->root(), [](const Views::Element& e) { return e.node.kind == Views::NodeKind::text; })) {
        out.push_back(Testing::runsText(*text));
      }
      return out;
    });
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
  std::vector<UpdateWindowIntent> performed;
  Testing::MainChanges mainChanges{main};
};

TEST_F(UpdateRoad, TheWindowFollowsTheCoresWordsForEachUpdaterStateAndHandsItsButtonsToTheOwner) {
  main.run([&] {
    section->send({SettingsIntent::shown{}});
    section->send({SettingsIntent::updateWindowOpened{}});
  });
  settings.updater->report(UpdaterState{UpdaterState::available{UpdaterVersion{"2.1"}}});
  ASSERT_TRUE(mainChanges.waitUntil([&] { const auto& shown = section->state().update.state;
    return shown && std::holds_alternative<UpdaterState::available>(shown->value); }));
  const auto offered = main.run([&] { return section->state().update; });
  EXPECT_EQ(texts(), textsOf(offered));

  ASSERT_FALSE(offered.controls.empty());
  main.run([&] {
    Views::Probe probe(main.queue, *window);
    for (const auto& control : offered.controls) {
      if (control.enabled) {
        EXPECT_TRUE(probe.press(control.id)) << control.id;
      }
    }
  });
  std::vector<UpdateWindowIntent> pressed;
  for (const auto& control : offered.controls) {
    if (control.enabled) pressed.push_back(control.intent);
  }
  EXPECT_EQ(performed, pressed);

  settings.updater->report(UpdaterState{UpdaterState::failed{UpdaterFailure::offline}});
  ASSERT_TRUE(mainChanges.waitUntil([&] { const auto& shown = section->state().update.state;
    return shown && std::holds_alternative<UpdaterState::failed>(shown->value); }));
  const auto failed = main.run([&] { return section->state().update; });
  EXPECT_NE(failed, offered);
  EXPECT_EQ(texts(), textsOf(failed));
}

}  // namespace
}  // namespace VelunorPresentation::update_road_test
