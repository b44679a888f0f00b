#include <gtest/gtest.h>

#include "VelunorPlatform/Views/Probe/probe.hpp"
#include "VelunorPresentation/settings_pane_view.hpp"
#include "settings_road.hpp"

namespace VelunorPresentation::settings_panes_road_test {
namespace {

namespace Views = VelunorPlatform::Views;
using namespace VelunorCore;

// The settings pane frame in a window over a test core's settings screen,
// with the shell's settings ports of the binding's test tree.
struct PanesRoad : Testing::SettingsRoad {
  PanesRoad() : SettingsRoad(false) {}
  void SetUp() override {
    SettingsRoad::SetUp();
    if (HasFatalFailure()) return;
    open("settings", [this] { return SettingsPaneView{section, "Settings"}.body(); });
  }

  // What the window shows, read on the main thread once what is queued
  // there before has run.
  template <typename F>
  auto shown(F read) {
    return main.run([&] { return read(Views::Probe(main.queue, *window)); });
  }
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
