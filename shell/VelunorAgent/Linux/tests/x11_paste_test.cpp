#include <gtest/gtest.h>
// clang-format off
#include <X11/keysym.h>
// clang-format on

#include <memory>
#include <string>
#include <vector>

#include "VelunorAgent/Execution/Checks/mutation_gate.hpp"
#include "VelunorAgent/Keys/virtual_key.hpp"
#include "VelunorAgent/Linux/x11/Execution/xtest_keyboard_paste.hpp"
#include "VelunorAgent/Linux/x11/Tap/xinput_key_source.hpp"
#include "paste_keystroke_checks.hpp"
#include "x11_test_client.hpp"

namespace VelunorAgent::Linux::tests {
namespace {

using VelunorPlatform::Linux::testing::EditorField;

TEST(X11Paste, ThePasteKeystrokeWaitsForTheModifiersAndReachesTheEditor) {
  auto launched = TestEditor::launch(desktop());
  ASSERT_TRUE(launched) << launched.error();
  auto& editor = **launched;
  ASSERT_TRUE(editor.activate());
  ASSERT_TRUE(editor.focus(EditorField::entry));
  std::string application = "velunor-test-editor";
  const auto own = std::make_shared<SyntheticKeys>();
  XTestKeyboardPaste paste(
      desktop().display(), [&](std::int32_t) { return application; }, own);
  // The key tap of the same process: the paste never reaches it.
  XInputKeySource tap(desktop().display(), own);
  std::vector<KeyEventSnapshot> heard;
  ASSERT_TRUE(tap.install(
      [&](const KeyEventSnapshot& event) {
        heard.push_back(event);
        return false;
      },
      {}));
  const MutationGate gate{std::make_shared<Trusted>(), std::make_shared<ClearTargets>()};
  const auto permit = [&] { return std::move(gate.permit(ClearedTarget{}).value()); };

  TestClient user;
  user.key(XK_Shift_L, true);
  EXPECT_EQ(paste.availability(), KeyboardPasteAvailability::modifiersHeld);
  EXPECT_FALSE(paste.send(editor.pid(), {}, permit()).has_value()) << "never while a modifier is held";
  user.key(XK_Shift_L, false);
  EXPECT_EQ(paste.availability(), KeyboardPasteAvailability::available);
  ASSERT_TRUE(paste.send(editor.pid(), {}, permit()).has_value());
  const auto pasted = editor.waitForReport("key v control");
  ASSERT_TRUE(pasted) << pasted.error();

  // A key of the user's after the paste: everything before it has come.
  user.key(XK_b, true);
  user.key(XK_b, false);
  ASSERT_TRUE(runUntil([&] { return !heard.empty() && heard.back().kind == KeyEventSnapshot::Kind::keyUp; }));
  for (const auto& event : heard) {
    EXPECT_NE(event.keyCode, VirtualKey::control) << "the paste's own control key";
    EXPECT_NE(event.keyCode, 9) << "the paste's own v key";
  }
  tap.uninstall();

  application = "org.gnome.Terminal";
  ASSERT_TRUE(paste.send(editor.pid(), {}, permit()).has_value());
  const auto terminal = editor.waitForReport("key v control+shift");
  EXPECT_TRUE(terminal) << terminal.error();
  EXPECT_EQ(editor.quit().value_or(-1), 0);
}

}  // namespace
}  // namespace VelunorAgent::Linux::tests
