// The move of the program to where it is installed, as the core reaches
// it: whether a move is offered, from where the copy runs, and the order in
// which the core hears the outcome and the application is asked to end.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "VelunorAgent/System/package_installation.hpp"
#include "VelunorPorts/desktop_app_installer.hpp"
#include "scripted_installation.hpp"

namespace VelunorPorts::desktop_app_installer_test {
namespace {

using VelunorAgent::InstallLocation;
using VelunorAgent::MoveOutcome;
using VelunorAgent::testing::ScriptedInstallation;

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

// The test's thread is the main thread.
class Installer : public ::testing::Test {
 protected:
  Installer() { queue.poll(); }

  // The installer over the installation, whose quit action is heard.
  std::shared_ptr<DesktopAppInstaller> over(std::shared_ptr<VelunorAgent::ApplicationInstalling> installation) {
    return std::make_shared<DesktopAppInstaller>(
        std::move(installation), [this] { heard.push_back("quit"); }, queue);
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

  VelunorPlatform::MainQueue queue;
  Heard heard;
};

TEST_F(Installer, AMoveIsNeededOnlyWhenTheCopyRunsFromWhereItIsNotInstalled) {
  const auto placed = [](InstallLocation where) {
    auto installation = std::make_shared<ScriptedInstallation>();
    installation->where = where;
    return installation;
  };
  const struct {
    const char* name;
    std::shared_ptr<VelunorAgent::ApplicationInstalling> installation;
    bool needed;
  } cases[] = {
      {"the package's installation", std::make_shared<VelunorAgent::PackageInstallation>(), false},
      {"installed", placed(InstallLocation::installed), false},
      {"not installed", placed(InstallLocation::notInstalled), true},
  };
  for (const auto& row : cases) EXPECT_EQ(over(row.installation)->needsMove(), row.needed) << row.name;
}

TEST_F(Installer, TheFirstAnswerIsKeptForTheLifeOfTheProcess) {
  const auto installation = std::make_shared<ScriptedInstallation>();
  installation->where = InstallLocation::notInstalled;
  const auto installer = over(installation);
  // The copy is moved to where it is installed by hand meanwhile.
  installation->where = InstallLocation::installed;
  EXPECT_TRUE(installer->needsMove());
  EXPECT_TRUE(installer->needsMove());
  EXPECT_EQ(installation->reads.load(), 1);
}

TEST_F(Installer, ARequestOverThePackagesInstallationIsAnsweredFailedAndTheApplicationRunsOn) {
  const auto installer = over(std::make_shared<VelunorAgent::PackageInstallation>());
  moveFromTheCore(*installer);
  queue.poll();
  EXPECT_EQ(heard, Heard{"failed on main"});
}

TEST_F(Installer, TheCoreHearsRelaunchingBeforeTheApplicationIsAskedToEnd) {
  const auto installation = std::make_shared<ScriptedInstallation>();
  installation->where = InstallLocation::notInstalled;
  installation->answer = MoveOutcome::relaunching;
  moveFromTheCore(*over(installation));
  queue.poll();
  EXPECT_EQ(heard, (Heard{"relaunching on main", "quit"})) << "answered once, never asked whether cancelled";
  EXPECT_EQ(installation->moves.load(), 1);
}

TEST_F(Installer, AMoveThatFailsOrBreaksOffIsAnsweredFailedAndTheApplicationRunsOn) {
  const struct {
    const char* name;
    std::optional<MoveOutcome> answer;
  } cases[] = {{"failed", MoveOutcome::failed}, {"broke off", std::nullopt}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    heard.clear();
    const auto installation = std::make_shared<ScriptedInstallation>();
    installation->where = InstallLocation::notInstalled;
    installation->answer = row.answer;
    moveFromTheCore(*over(installation));
    queue.poll();
    EXPECT_EQ(heard, Heard{"failed on main"});
    EXPECT_EQ(installation->moves.load(), 1);
  }
}

}  // namespace
}  // namespace VelunorPorts::desktop_app_installer_test
