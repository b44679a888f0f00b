// The shared session when it runs on a Wayland compositor (the tests'
// program started with VELUNOR_TEST_WAYLAND): nothing of X is there, and
// what runs in it finds the compositor. Skipped in an X11 session.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "VelunorPlatform/Linux/common/Application/windowing_system.hpp"
#include "VelunorPlatform/Linux/testing/test_editor.hpp"
#include "desktop.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

bool isWayland() { return !desktop().waylandDisplay().empty(); }

// The program names of every process whose group is one of the session's.
std::multiset<std::string> sessionPrograms() {
  std::set<pid_t> groups;
  for (const auto group : desktop().processGroups()) groups.insert(group);
  std::multiset<std::string> programs;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const auto name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    const pid_t group = ::getpgid(pid);
    if (group < 0 || !groups.contains(group)) continue;
    std::string program;
    std::ifstream(entry.path() / "comm") >> program;
    programs.insert(program);
  }
  return programs;
}

TEST(WaylandSession, TheCompositorTakesConnectionsAndNoXServerRuns) {
  if (!isWayland()) GTEST_SKIP() << "an X11 session";
  auto& session = desktop();
  EXPECT_EQ(std::getenv("DISPLAY"), nullptr);
  ASSERT_NE(std::getenv("WAYLAND_DISPLAY"), nullptr);
  EXPECT_EQ(std::string(std::getenv("WAYLAND_DISPLAY")), session.waylandDisplay());
  EXPECT_EQ(std::string(std::getenv("XDG_SESSION_TYPE") ? std::getenv("XDG_SESSION_TYPE") : ""), "wayland");
  EXPECT_FALSE(session.childEnvironment().contains("DISPLAY"));
  // The socket clients find it by takes a connection.
  const auto socket = waylandSocket(SessionVariables::ofThisProcess());
  ASSERT_TRUE(socket);
  EXPECT_EQ(*socket, session.runtimeDirectory() / session.waylandDisplay());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket->c_str(), sizeof address.sun_path - 1);
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_EQ(::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  ::close(probe);
  // No X server for X programs was started beside it.
  const auto programs = sessionPrograms();
  EXPECT_FALSE(programs.contains("Xwayland"));
  EXPECT_FALSE(programs.contains("Xvfb"));
}

// The application, started here, runs on Wayland without being told; told
// to run on X11, it says what is missing.
TEST(WaylandSession, TheApplicationChoosesWaylandAndCannotBeForcedOntoAnAbsentXServer) {
  if (!isWayland()) GTEST_SKIP() << "an X11 session";
  const auto session = SessionVariables::ofThisProcess();
  EXPECT_EQ(chooseWindowingSystem(std::nullopt, session), WindowingSystem::wayland);
  EXPECT_EQ(chooseWindowingSystem("wayland", session), WindowingSystem::wayland);
  const auto forced = chooseWindowingSystem("x11", session);
  ASSERT_FALSE(forced);
  EXPECT_NE(forced.error().find("DISPLAY"), std::string::npos) << forced.error();
}

// The editor's window shows with no X id and takes the keyboard as the
// compositor activates it.
TEST(WaylandSession, TheEditorIsReadyWithoutAnXWindowAndIsActivated) {
  if (!isWayland()) GTEST_SKIP() << "an X11 session";
  auto editor = testing::TestEditor::launch(desktop());
  ASSERT_TRUE(editor) << editor.error();
  EXPECT_EQ((*editor)->window(), 0u);
  EXPECT_TRUE((*editor)->activate());
  EXPECT_EQ((*editor)->quit().value_or(-1), 0);
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
