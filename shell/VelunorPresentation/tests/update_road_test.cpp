#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "VelunorPlatform/Views/Probe/probe.hpp"
#include "VelunorPresentation/service_views.hpp"
#include "kit_probe.hpp"
#include "settings_road.hpp"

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
struct UpdateRoad : Testing::SettingsRoad {
  UpdateRoad() : SettingsRoad(true) {}
  void SetUp() override {
    SettingsRoad::SetUp();
    if (HasFatalFailure()) return;
    open("update", [this] {
      return UpdateView{section, "2.0", [this](UpdateWindowIntent intent) { performed.push_back(intent); }, nullptr}
          .body();
    });
  }

  // The texts the window shows, read on the main thread.
  std::vector<std::string> texts() {
    return main.run([&] {
      Views::Probe probe(main.queue, *window);
      probe.settle();
      std::vector<std::string> out;
      for (const auto* text : Testing::findAll(
               window->root(), [](const Views::Element& e) { return e.node.kind == Views::NodeKind::text; })) {
        out.push_back(Testing::runsText(*text));
      }
      return out;
    });
  }

  std::vector<UpdateWindowIntent> performed;
};

TEST_F(UpdateRoad, TheWindowFollowsTheCoresWordsForEachUpdaterStateAndHandsItsButtonsToTheOwner) {
  main.run([&] {
    section->send({SettingsIntent::shown{}});
    section->send({SettingsIntent::updateWindowOpened{}});
  });
  settings.updater->report(UpdaterState{UpdaterState::available{UpdaterVersion{"2.1"}}});
  ASSERT_TRUE(mainChanges.waitUntil([&] {
    const auto& shown = section->state().update.state;
    return shown && std::holds_alternative<UpdaterState::available>(shown->value);
  }));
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
  ASSERT_TRUE(mainChanges.waitUntil([&] {
    const auto& shown = section->state().update.state;
    return shown && std::holds_alternative<UpdaterState::failed>(shown->value);
  }));
  const auto failed = main.run([&] { return section->state().update; });
  EXPECT_NE(failed, offered);
  EXPECT_EQ(texts(), textsOf(failed));
}

}  // namespace
}  // namespace VelunorPresentation::update_road_test
