#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "VelunorPlatform/Views/Probe/probe.hpp"
#include "VelunorPorts/desktop_app_installer.hpp"
#include "VelunorPresentation/move_to_applications_views.hpp"
#include "kit_probe.hpp"
#include "scripted_installation.hpp"
#include "settings_road.hpp"

namespace VelunorPresentation::move_road_test {
namespace {

namespace Views = VelunorPlatform::Views;
using VelunorCore::MoveWindowIntent;
using VelunorCore::SettingsIntent;
using VelunorCore::SettingsPane;

// The move window over the settings screen of a test core whose installer
// is the shell's, over an installation of a copy that runs from where it is
// not installed. The window's owner sends the move to the core as the
// application's does.
struct MoveRoad : Testing::SettingsRoad {
  MoveRoad() : SettingsRoad(true) {}

  // The installer learns where the copy runs from as it is made, before the
  // core makes the screen over it.
  void SetUp() override {
    installation->where = VelunorAgent::InstallLocation::notInstalled;
    installer = std::make_shared<VelunorPorts::DesktopAppInstaller>(
        installation,
        [this] {
          ++quits;
          mainChanges.told();
        },
        main.queue);
    SettingsRoad::SetUp();
  }
  void adjust(VelunorCore::SettingsPorts& ports) override { ports.installer = installer; }

  // Opens the window; a move then answers `outcome`, which is only asked
  // for when the copy moves.
  void launch(VelunorAgent::MoveOutcome outcome) {
    installation->answer = outcome;
    open("move-to-applications", [this] {
      return MoveToApplicationsView{section,
                                    [this](MoveWindowIntent intent) {
                                      if (intent == MoveWindowIntent::move)
                                        section->send({SettingsIntent::moveToApplications{}});
                                    }}
          .body();
    });
  }
  bool press(const std::string& id) {
    return main.run([&] {
      Views::Probe probe(main.queue, *window);
      probe.settle();
      return probe.press(id);
    });
  }
  bool waitFor(const std::function<bool(const VelunorCore::MoveWindowState&)>& done) {
    return mainChanges.waitUntil([&] { return done(section->state().moveWindow); });
  }
  // Whether the move button shows that it is busy.
  bool moveIsBusy() {
    return main.run([&] {
      Views::Probe probe(main.queue, *window);
      probe.settle();
      if (!probe.exists("move.move")) return false;
      return !Testing::findAll(probe.find("move.move"), [](const Views::Element& e) {
                return e.node.kind == Views::NodeKind::spinner;
              }).empty();
    });
  }

  const std::shared_ptr<VelunorAgent::testing::ScriptedInstallation> installation =
      std::make_shared<VelunorAgent::testing::ScriptedInstallation>();
  std::shared_ptr<VelunorPorts::DesktopAppInstaller> installer;
  std::atomic<int> quits{0};
};

TEST_F(MoveRoad, AMoveThatRelaunchesKeepsTheWindowBusyWhileTheApplicationIsAskedToEnd) {
  launch(VelunorAgent::MoveOutcome::relaunching);
  ASSERT_TRUE(waitFor([](const auto& move) { return move.offered; }));
  EXPECT_FALSE(moveIsBusy());
  ASSERT_TRUE(press("move.move"));
  ASSERT_TRUE(mainChanges.waitUntil([&] { return quits.load() == 1; }));
  EXPECT_EQ(installation->moves.load(), 1);

  // Inputs reach the screen in order: once a later intent shows, the core
  // has taken the move's answer, which left the window busy, not failed.
  main.run([&] { section->send({SettingsIntent::select{SettingsPane::shortcuts}}); });
  ASSERT_TRUE(mainChanges.waitUntil([&] { return section->state().selection == SettingsPane::shortcuts; }));
  EXPECT_TRUE(moveIsBusy());
  EXPECT_FALSE(press("move.move"));
  EXPECT_EQ(quits.load(), 1);
  EXPECT_EQ(installation->moves.load(), 1);
}

TEST_F(MoveRoad, AFailedMoveIsToldInTheWindowAndTheApplicationRunsOn) {
  launch(VelunorAgent::MoveOutcome::failed);
  ASSERT_TRUE(waitFor([](const auto& move) { return move.offered; }));
  const auto offered = main.run([&] { return section->state().moveWindow; });
  ASSERT_TRUE(press("move.move"));
  ASSERT_TRUE(waitFor([&](const auto& move) { return move.sentence != offered.sentence; }));
  EXPECT_FALSE(moveIsBusy());
  EXPECT_EQ(quits.load(), 0);
  EXPECT_EQ(installation->moves.load(), 1);
}

}  // namespace
}  // namespace VelunorPresentation::move_road_test
