// The application as a person starts it on an X11 session: its setup
// window on the first launch, its status item in the tray, one process
// however often it is launched, and an end on the menu's Quit.
#include <atspi/atspi.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <string>

#include "VelunorPlatform/Linux/testing/child_process.hpp"
#include "accessible_lookup.hpp"
#include "desktop.hpp"
#include "test_tray.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

using testing::ChildProcess;
using testing::deadlineIn;

class VelunorSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tray_.start());
    home_ = std::filesystem::temp_directory_path() /
            ("velunor-session-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_);
  }
  void TearDown() override { std::filesystem::remove_all(home_); }

  // A launch of the application with this test's own folders.
  std::expected<ChildProcess, std::string> launch(const std::string& log) {
    auto environment = desktop().childEnvironment();
    environment["HOME"] = home_.string();
    environment["XDG_CONFIG_HOME"] = (home_ / "config").string();
    environment["XDG_DATA_HOME"] = (home_ / "data").string();
    environment["XDG_STATE_HOME"] = (home_ / "state").string();
    environment["XDG_CACHE_HOME"] = (home_ / "cache").string();
    return ChildProcess::start({"velunor", {VELUNOR_APP_PROGRAM}, environment, home_ / log, {}});
  }

  // The application of that process on the accessibility bus has a frame
  // with this title.
  static bool showsFrame(pid_t pid, const char* title) {
    AtspiAccessible* root = atspi_get_desktop(0);
    bool found = false;
    const gint count = atspi_accessible_get_child_count(root, nullptr);
    for (gint index = 0; index < count && !found; ++index) {
      AtspiAccessible* application = atspi_accessible_get_child_at_index(root, index, nullptr);
      if (application == nullptr) continue;
      if (atspi_accessible_get_process_id(application, nullptr) == static_cast<guint>(pid)) {
        AtspiAccessible* frame = findAccessible(application, ATSPI_ROLE_FRAME, title);
        found = frame != nullptr;
        if (frame != nullptr) g_object_unref(frame);
      }
      g_object_unref(application);
    }
    g_object_unref(root);
    return found;
  }

  std::string log(const ChildProcess& process) const { return process.failure("its end"); }

  TestTray tray_;
  std::filesystem::path home_;
};

TEST_F(VelunorSession, TheFirstLaunchShowsSetupAndTheStatusItemASecondComesToItAndQuitEndsIt) {
  auto first = launch("first.log");
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(runUntil([&] { return !tray_.registered.empty() || first->hasExited(); })) << log(*first);
  ASSERT_FALSE(first->hasExited()) << log(*first);
  ASSERT_EQ(tray_.registered.size(), 1u);
  const std::string item = tray_.registered.front();
  ASSERT_TRUE(runUntil([&] { return showsFrame(first->pid(), "Velunor") || first->hasExited(); })) << log(*first);
  ASSERT_FALSE(first->hasExited()) << log(*first);

  // A second launch hands over to the first and ends; no second item.
  auto second = launch("second.log");
  ASSERT_TRUE(second) << second.error();
  const auto forwarded = second->waitForExit(deadlineIn(std::chrono::seconds(30)));
  ASSERT_TRUE(forwarded) << log(*second);
  EXPECT_TRUE(WIFEXITED(*forwarded) && WEXITSTATUS(*forwarded) == 0) << log(*second);
  EXPECT_FALSE(first->hasExited());
  EXPECT_EQ(tray_.registered.size(), 1u);

  const auto menu = tray_.open(item);
  ASSERT_TRUE(menu);
  const TrayRow* quit = menu->labelled("Quit Velunor");
  ASSERT_NE(quit, nullptr) << "the menu has no Quit";
  tray_.click(item, quit->id);
  const auto ended = first->waitForExit(deadlineIn(std::chrono::seconds(60)));
  ASSERT_TRUE(ended) << log(*first);
  EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << log(*first);
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
