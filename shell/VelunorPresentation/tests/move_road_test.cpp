#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VelunorAgent/System/applications_move.hpp"
#include "VelunorPlatform/Simulated/digest_code_signing.hpp"
#include "VelunorPlatform/Simulated/real_files.hpp"
#include "VelunorPlatform/Simulated/scripted_host.hpp"
#include "VelunorPlatform/Simulated/world.hpp"
#include "VelunorPlatform/Views/Probe/probe.hpp"
#include "VelunorPorts/desktop_app_installer.hpp"
#include "VelunorPresentation/move_to_applications_views.hpp"
#include "kit_probe.hpp"
#include "settings_road.hpp"

namespace VelunorPresentation::move_road_test {
namespace {

namespace fs = std::filesystem;
namespace Views = VelunorPlatform::Views;
using VelunorCore::MoveWindowIntent;
using VelunorCore::SettingsIntent;
using VelunorCore::SettingsPane;

constexpr const char* imageBundle = "/Volumes/Velunor/Velunor.app";

// The move window over the settings screen of a test core whose installer
// is the shell's, over the move of a copy running from a disk image on a
// desktop whose file system lies in a temporary folder. The window's owner
// sends the move to the core as the application's does.
struct MoveRoad : Testing::SettingsRoad {
  MoveRoad() : SettingsRoad(true) {}

  // The installer learns where the copy runs from as it is made, so the disk
  // image is in place before the core makes the screen over it.
  void SetUp() override {
    files.mountVolume("/Volumes/Velunor", true);
    fs::create_directories(files.local("/Applications"));
    const fs::path bundle = files.local(imageBundle);
    fs::create_directories(bundle / "Contents/MacOS");
    std::ofstream(bundle / "Contents/MacOS/Velunor") << "velunor executable";
    host.setProcess(400, imageBundle);
    installer = std::make_shared<VelunorPorts::DesktopAppInstaller>(
        std::make_shared<VelunorAgent::ApplicationsMove>(
            VelunorAgent::MoveFacilities{host, files, signing, world.workspace(), main.queue}),
        [this] {
          ++quits;
          mainChanges.told();
        },
        main.queue);
    SettingsRoad::SetUp();
  }
  void adjust(VelunorCore::SettingsPorts& ports) override { ports.installer = installer; }

  // Opens the window over a copy on the disk image, signed when
  // `signedCopy`: the signature is only read when the copy moves.
  void launch(bool signedCopy) {
    if (signedCopy) {
      ASSERT_TRUE(signing.sign(imageBundle, "identifier \"com.velunor.app\" and anchor trusted"));
    }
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

  VelunorCore::testing::TemporaryDirectory root;
  VelunorPlatform::Simulated::RealFiles files{root.path().string()};
  VelunorPlatform::Simulated::DigestCodeSigning signing{files};
  VelunorPlatform::Simulated::ScriptedHost host;
  VelunorPlatform::Simulated::World world{main.queue, {"com.velunor.app", "Velunor", 400, imageBundle}};
  std::shared_ptr<VelunorPorts::DesktopAppInstaller> installer;
  std::atomic<int> quits{0};
};

TEST_F(MoveRoad, AMoveThatRelaunchesKeepsTheWindowBusyWhileTheApplicationIsAskedToEnd) {
  launch(true);
  ASSERT_TRUE(waitFor([](const auto& move) { return move.offered; }));
  EXPECT_FALSE(moveIsBusy());
  ASSERT_TRUE(press("move.move"));
  ASSERT_TRUE(mainChanges.waitUntil([&] { return quits.load() == 1; }));
  EXPECT_TRUE(files.fileExists("/Applications/Velunor.app"));
  ASSERT_EQ(host.launches().size(), 1U);

  // Inputs reach the screen in order: once a later intent shows, the core
  // has taken the move's answer, which left the window busy, not failed.
  main.run([&] { section->send({SettingsIntent::select{SettingsPane::shortcuts}}); });
  ASSERT_TRUE(mainChanges.waitUntil([&] { return section->state().selection == SettingsPane::shortcuts; }));
  EXPECT_TRUE(moveIsBusy());
  EXPECT_FALSE(press("move.move"));
  EXPECT_EQ(quits.load(), 1);
}

TEST_F(MoveRoad, AFailedMoveIsToldInTheWindowAndTheApplicationRunsOn) {
  launch(false);
  ASSERT_TRUE(waitFor([](const auto& move) { return move.offered; }));
  const auto offered = main.run([&] { return section->state().moveWindow; });
  ASSERT_TRUE(press("move.move"));
  ASSERT_TRUE(waitFor([&](const auto& move) { return move.sentence != offered.sentence; }));
  EXPECT_FALSE(moveIsBusy());
  EXPECT_EQ(quits.load(), 0);
  EXPECT_TRUE(host.launches().empty());
  EXPECT_TRUE(fs::is_empty(files.local("/Applications")));
}

}  // namespace
}  // namespace VelunorPresentation::move_road_test
