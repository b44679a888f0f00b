// The paste keystroke of a KDE session through the desktop portal's remote
// desktop, into the test editor: available once the portal has started its
// session (it asks the person nothing there), then Control-V reaches the
// focused field, and a terminal gets Control-Shift-V. Skipped elsewhere.
#include <gtest/gtest.h>

#include <string>

#include "VelunorAgent/Execution/mutation_gate.hpp"
#include "VelunorAgent/Linux/wayland/Execution/portal_keyboard_paste.hpp"
#include "paste_keystroke_checks.hpp"
#include "x11_test_client.hpp"

namespace VelunorAgent::Linux::tests {
namespace {

using VelunorPlatform::Linux::testing::EditorField;

TEST(PortalPaste, TheKeystrokeReachesTheEditorOnceThePortalHasStarted) {
  if (desktop().compositor() != VelunorPlatform::Linux::testing::DesktopSession::Compositor::kwin)
    GTEST_SKIP() << "not a KDE session";
  auto launched = TestEditor::launch(desktop());
  ASSERT_TRUE(launched) << launched.error();
  auto& editor = **launched;
  ASSERT_TRUE(editor.activate());
  ASSERT_TRUE(editor.focus(EditorField::entry));
  std::string application = "velunor-test-editor";
  PortalKeyboardPaste paste([&](std::int32_t) { return application; });
  const MutationGate gate{std::make_shared<Trusted>(), std::make_shared<ClearTargets>()};
  const auto permit = [&] { return std::move(gate.permit(ClearedTarget{}).value()); };
  EXPECT_EQ(paste.availability(), KeyboardPasteAvailability::unavailable) << "before the portal has answered";
  EXPECT_FALSE(paste.send(editor.pid(), {}, permit()).has_value());
  ASSERT_TRUE(runUntil([&] { return paste.stage() != PortalKeyboardPaste::Stage::starting; }));
  ASSERT_EQ(paste.stage(), PortalKeyboardPaste::Stage::started);
  EXPECT_EQ(paste.availability(), KeyboardPasteAvailability::available);

  expectBothKeystrokes(paste, editor, application, "org.kde.konsole");
  EXPECT_EQ(editor.quit().value_or(-1), 0);
}

}  // namespace
}  // namespace VelunorAgent::Linux::tests
