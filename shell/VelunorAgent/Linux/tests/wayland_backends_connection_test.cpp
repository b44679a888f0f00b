// The backends of a Wayland session as the application makes them, over
// the process's one connection to the compositor: the clipboard (on its own
// thread), the workspace's active window (on the main loop) and the paste
// keystroke add one socket to the compositor between them, and each is
// served over it. Skipped where the compositor offers no data control.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "VelunorAgent/Linux/common/Microphone/pulse_server.hpp"
#include "VelunorAgent/Linux/wayland/Execution/portal_keyboard_paste.hpp"
#include "VelunorAgent/Linux/wayland/Execution/virtual_keyboard_paste.hpp"
#include "VelunorAgent/Linux/wayland/System/wayland_desktop_backends.hpp"
#include "VelunorPlatform/Linux/testing/clipboard_answers.hpp"
#include "VelunorPlatform/Linux/common/Application/windowing_system.hpp"
#include "VelunorPlatform/Linux/common/Workspace/desktop_workspace.hpp"
#include "VelunorPlatform/Linux/wayland/Compositor/wayland_connection.hpp"
#include "VelunorPlatform/Linux/wayland/Pasteboard/data_control_pasteboard.hpp"
#include "VelunorPlatform/Linux/wayland/Workspace/wayland_active_windows.hpp"
#include "VelunorPlatform/Pasteboard/desktop_types.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "wl_clipboard.hpp"
#include "x11_test_client.hpp"

namespace VelunorAgent::Linux::tests {
namespace {

using VelunorPlatform::Linux::testing::clearAnswer;
using VelunorPlatform::Linux::testing::writeAnswer;
using Compositor = VelunorPlatform::Linux::testing::DesktopSession::Compositor;
using VelunorPlatform::Linux::DataControlPasteboard;
using VelunorPlatform::Linux::WaylandConnection;

// The sockets this process holds connected to the compositor's socket.
int connectionsTo(const std::filesystem::path& socket) {
  int count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    const auto name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const int fd = std::stoi(name);
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode)) continue;
    sockaddr_un peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 || peer.sun_family != AF_UNIX ||
        size <= offsetof(sockaddr_un, sun_path))
      continue;
    if (std::string_view(peer.sun_path) == socket.native()) ++count;
  }
  return count;
}

TEST(WaylandConnection, TheSessionsBackendsShareOneConnectionAndEachIsServedOverIt) {
  const auto compositor = desktop().compositor();
  if (compositor != Compositor::sway && compositor != Compositor::kwin)
    GTEST_SKIP() << "no compositor with data control";
  const bool kwin = compositor == Compositor::kwin;
  const auto socket = VelunorPlatform::Linux::waylandSocket(VelunorPlatform::Linux::SessionVariables::ofThisProcess());
  ASSERT_TRUE(socket);
  const int before = connectionsTo(*socket);

  // As the application makes them.
  const auto connection = WaylandConnection::connect(*socket);
  ASSERT_TRUE(connection);
  auto pasteboard = DataControlPasteboard::connect(connection, TestEditor::answerLimit);
  ASSERT_TRUE(pasteboard) << "the clipboard";
  std::vector<std::int32_t> activations;
  VelunorPlatform::Linux::DesktopWorkspace workspace([&](std::function<void()> activated) {
    return VelunorPlatform::Linux::openWaylandActiveWindow(connection, std::move(activated));
  });
  const auto token = workspace.events().watch(VelunorPlatform::DesktopEvent::applicationActivated, [&] {
    const auto front = workspace.frontmostApplication();
    activations.push_back(front ? front->processIdentifier() : 0);
  });
  VelunorPlatform::MainQueue queue;
  PulseServer sound(queue);
  auto backends = WaylandDesktopBackends::make(
      {sound, *socket, workspace, kwin ? "KDE" : "sway:wlroots", std::nullopt, connection});
  ASSERT_TRUE(backends) << backends.error();
  if (kwin)
    EXPECT_NE(dynamic_cast<PortalKeyboardPaste*>(backends->keyboardPaste.get()), nullptr);
  else
    EXPECT_NE(dynamic_cast<VirtualKeyboardPaste*>(backends->keyboardPaste.get()), nullptr);
  EXPECT_EQ(connectionsTo(*socket), before + 1) << "one connection for the clipboard, the workspace and the keystroke";

  // The clipboard's thread hands another program what it offers.
  auto text = pasteboard->makeItem();
  const std::string dictated = "shared words";
  ASSERT_TRUE(
      text->setData(VelunorPlatform::pasteboardTextType, std::vector<std::uint8_t>(dictated.begin(), dictated.end())));
  ASSERT_TRUE(writeAnswer(*pasteboard, {text}));
  EXPECT_EQ(VelunorPlatform::Linux::tests::wlPaste("text/plain;charset=utf-8"),
            std::vector<std::uint8_t>(dictated.begin(), dictated.end()));
  // kwin's window list, on the main loop, names the editor it activates.
  if (kwin) {
    auto editor = TestEditor::launch(desktop());
    ASSERT_TRUE(editor) << editor.error();
    EXPECT_TRUE(runUntil([&] { return !activations.empty() && activations.back() == (*editor)->pid(); }))
        << "no activation named the editor";
    EXPECT_EQ((*editor)->quit().value_or(-1), 0);
  }
  clearAnswer(*pasteboard);
  workspace.events().unwatch(token);
}

}  // namespace
}  // namespace VelunorAgent::Linux::tests
