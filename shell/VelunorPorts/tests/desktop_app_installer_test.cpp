// The move into the Applications folder as the core reaches it: whether a
// move is offered, from where the copy runs, and the order in which the
// core hears the outcome and the application is asked to end.

#include <gtest/gtest.h>

#include <boost/asio/awaitable.hpp>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "VelunorAgent/System/applications_move.hpp"
#include "VelunorPlatform/Simulated/digest_code_signing.hpp"
#include "VelunorPlatform/Simulated/real_files.hpp"
#include "VelunorPlatform/Simulated/scripted_host.hpp"
#include "VelunorPlatform/Simulated/world.hpp"
#include "VelunorPorts/desktop_app_installer.hpp"
#include "core/core_fixture.hpp"

namespace VelunorPorts::desktop_app_installer_test {
namespace {

namespace fs = std::filesystem;
using VelunorAgent::InstallLocation;

constexpr const char* imageBundle = "/Volumes/Velunor/Velunor.app";
constexpr const char* translocatedBundle = "/private/var/folders/x/AppTranslocation/1A2B/d/Velunor.app";

// What the core and the application heard, in order; shared by the reply
// and the quit action.
using Heard = std::vector<std::string>;

// The core's reply, which stops the main queue once answered. It would say
// that nobody waits any more, had the installer asked.
struct HeardReply final : VelunorCore::MoveReply {
  HeardReply(Heard& heard, VelunorPlatform::MainQueue& queue) : MoveReply(NoHandle{}), heard(&heard), queue(&queue) {}
  void finish(const VelunorCore::AppMoveOutcome& outcome) const override {
    heard->push_back(std::string(outcome == VelunorCore::AppMoveOutcome::relaunching ? "relaunching" : "failed") +
                     (queue->isMain() ? " on main" : " off main"));
    queue->stop();
  }
  bool isCancelled() const override {
    heard->push_back("asked whether cancelled");
    return true;
  }
  Heard* heard;
  VelunorPlatform::MainQueue* queue;
};

// An installing service whose location the test moves, counting its reads,
// and whose move throws.
struct ScriptedInstalling final : VelunorAgent::ApplicationInstalling {
  const InstallLocation& location() const override {
    ++reads;
    return where;
  }
  boost::asio::awaitable<VelunorAgent::MoveOutcome> moveAndRelaunch() override {
    throw std::runtime_error("the volume went away");
    co_return VelunorAgent::MoveOutcome::failed;
  }
  InstallLocation where;
  mutable int reads = 0;
};

// A desktop whose file system lies in a temporary folder, with a read-only
// disk image mounted and an empty Applications folder; the test's thread is
// the main thread.
class Installer : public ::testing::Test {
 protected:
  Installer() {
    files.mountVolume("/Volumes/Velunor", true);
    fs::create_directories(files.local("/Applications"));
    queue.poll();
  }

  // A signed copy of this application at the path.
  void makeBundle(const std::string& path) {
    const fs::path folder = files.local(path);
    fs::create_directories(folder / "Contents/MacOS");
    std::ofstream(folder / "Contents/Info.plist")
        << "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n  <key>CFBundleVersion</key>\n"
           "  <string>10</string>\n</dict>\n</plist>\n";
    std::ofstream(folder / "Contents/MacOS/Velunor") << "velunor executable";
    ASSERT_TRUE(signing.sign(path, "identifier \"com.velunor.app\" and anchor trusted"));
  }
  // The installer of a copy running from the path, whose quit action is
  // heard.
  std::shared_ptr<DesktopAppInstaller> runningFrom(const std::string& bundle) {
    host.setProcess(400, bundle);
    auto service = std::make_shared<VelunorAgent::ApplicationsMove>(
        VelunorAgent::MoveFacilities{host, files, signing, world.workspace(), queue});
    return std::make_shared<DesktopAppInstaller>(
        std::move(service), [this] { heard.push_back("quit"); }, queue);
  }
  // Asks for the move from a thread of the core's, which gets its answer
  // back before anything has run on main, then serves main until the reply
  // is answered.
  void moveFromTheCore(VelunorCore::AppInstaller& installer) {
    const auto reply = std::make_shared<HeardReply>(heard, queue);
    std::jthread([&] { installer.moveAndRelaunch(reply); }).join();
    EXPECT_TRUE(heard.empty()) << "the request returns before the move runs";
    queue.run();
  }

  VelunorCore::testing::TemporaryDirectory root;
  VelunorPlatform::Simulated::RealFiles files{root.path().string()};
  VelunorPlatform::Simulated::DigestCodeSigning signing{files};
  VelunorPlatform::Simulated::ScriptedHost host;
  VelunorPlatform::MainQueue queue;
  VelunorPlatform::Simulated::World world{queue, {"com.velunor.app", "Velunor", 400, imageBundle}};
  Heard heard;
};

TEST_F(Installer, AMoveIsNeededFromADiskImageOrATranslocatedPathOnly) {
  const struct {
    const char* bundle;
    bool needed;
  } cases[] = {
      {imageBundle, true},
      {translocatedBundle, true},
      {"/Users/ada/Downloads/Velunor.app", false},
      {"/Applications/Velunor.app", false},
  };
  for (const auto& row : cases) {
    makeBundle(row.bundle);
    EXPECT_EQ(runningFrom(row.bundle)->needsMove(), row.needed) << row.bundle;
  }
}

TEST_F(Installer, TheFirstAnswerIsKeptForTheLifeOfTheProcess) {
  const auto service = std::make_shared<ScriptedInstalling>();
  service->where = InstallLocation::diskImage("/Volumes/Velunor");
  DesktopAppInstaller installer(
      service, [] {}, queue);
  // The copy is dragged into the Applications folder by hand meanwhile.
  service->where = InstallLocation::installed();
  EXPECT_TRUE(installer.needsMove());
  EXPECT_TRUE(installer.needsMove());
  EXPECT_EQ(service->reads, 1);
}

TEST_F(Installer, ARequestWhileInstalledIsAnsweredFailedAndTheApplicationRunsOn) {
  makeBundle("/Users/ada/Downloads/Velunor.app");
  const auto installer = runningFrom("/Users/ada/Downloads/Velunor.app");
  moveFromTheCore(*installer);
  queue.poll();
  EXPECT_EQ(heard, Heard{"failed on main"});
  EXPECT_TRUE(host.launches().empty());
  EXPECT_TRUE(fs::is_empty(files.local("/Applications")));
}

TEST_F(Installer, TheCoreHearsRelaunchingBeforeTheApplicationIsAskedToEnd) {
  for (const char* bundle : {imageBundle, translocatedBundle}) {
    SCOPED_TRACE(bundle);
    heard.clear();
    fs::remove_all(files.local("/Applications/Velunor.app"));
    makeBundle(bundle);
    const auto installer = runningFrom(bundle);
    moveFromTheCore(*installer);
    queue.poll();
    EXPECT_EQ(heard, (Heard{"relaunching on main", "quit"})) << "answered once, never asked whether cancelled";
    ASSERT_FALSE(host.launches().empty());
    EXPECT_EQ(host.launches().back().executable, "/bin/sh");
    EXPECT_TRUE(files.fileExists("/Applications/Velunor.app"));
  }
}

TEST_F(Installer, AMoveThatBreaksOffIsAnsweredFailed) {
  const auto service = std::make_shared<ScriptedInstalling>();
  service->where = InstallLocation::translocated();
  DesktopAppInstaller installer(
      service, [this] { heard.push_back("quit"); }, queue);
  moveFromTheCore(installer);
  queue.poll();
  EXPECT_EQ(heard, Heard{"failed on main"});
}

}  // namespace
}  // namespace VelunorPorts::desktop_app_installer_test
