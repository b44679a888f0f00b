// The paste keystroke of a Wayland session on a virtual keyboard of this
// process's own, into the test editor: the first keystroke after the
// keyboard appears arrives whole, and a terminal gets its own. Skipped
// where the compositor offers no virtual keyboard.
#include <gtest/gtest.h>

#include <string>

#include "VelunorAgent/Execution/Checks/mutation_gate.hpp"
#include "VelunorAgent/Linux/wayland/Execution/virtual_keyboard_paste.hpp"
#include "VelunorPlatform/Linux/common/Application/windowing_system.hpp"
#include "VelunorPlatform/Linux/wayland/Compositor/wayland_connection.hpp"
#include "paste_keystroke_checks.hpp"
#include "x11_test_client.hpp"

namespace VelunorAgent::Linux::tests {
namespace {

using VelunorPlatform::Linux::testing::EditorField;

TEST(WaylandPaste, TheVirtualKeyboardsFirstKeystrokeReachesTheEditorWhole) {
  if (desktop().waylandDisplay().empty()) GTEST_SKIP() << "an X11 session";
  const auto socket = VelunorPlatform::Linux::waylandSocket(VelunorPlatform::Linux::SessionVariables::ofThisProcess());
  ASSERT_TRUE(socket);
  std::string application = "velunor-test-editor";
  VirtualKeyboardPaste paste(VelunorPlatform::Linux::WaylandConnection::connect(*socket),
                             [&](std::int32_t) { return application; });
  if (desktop().compositor() != VelunorPlatform::Linux::testing::DesktopSession::Compositor::sway) {
    EXPECT_EQ(paste.availability(), KeyboardPasteAvailability::unavailable) << "no virtual keyboard is offered";
    GTEST_SKIP() << "no virtual keyboard";
  }
  // The seat has a keyboard from here on, so the editor's window is
  // activated when it shows.
  ASSERT_EQ(paste.availability(), KeyboardPasteAvailability::available);
  auto launched = TestEditor::launch(desktop());
  ASSERT_TRUE(launched) << launched.error();
  auto& editor = **launched;
  ASSERT_TRUE(editor.activate());
  ASSERT_TRUE(editor.focus(EditorField::entry));
  expectBothKeystrokes(paste, editor, application, "org.gnome.Terminal");
  EXPECT_EQ(editor.quit().value_or(-1), 0);
}

}  // namespace
}  // namespace VelunorAgent::Linux::tests
