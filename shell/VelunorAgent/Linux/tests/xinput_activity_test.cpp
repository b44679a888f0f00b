#include "x11_test_client.hpp"
// clang-format off
#include <X11/keysym.h>
// clang-format on

#include "VelunorAgent/Linux/x11/Tap/xinput_activity.hpp"

namespace VelunorAgent::Linux::tests {
namespace {

TEST(XInputActivity, CountsEveryKeyAndButtonPressOfTheSessionButNotTheWheel) {
  const auto activity = XInputActivity::connect(desktop().display());
  ASSERT_TRUE(activity);
  TestClient user;
  const auto press = [&](unsigned int button) {
    XTestFakeButtonEvent(user.display(), button, True, 0);
    XTestFakeButtonEvent(user.display(), button, False, 0);
    XSync(user.display(), False);
  };
  const InputActivityRevision before = activity->current();
  // Presses only: a release and a wheel's turn are no new activity.
  user.key(XK_a, true);
  user.key(XK_a, false);
  press(4);
  press(5);
  EXPECT_EQ(activity->current(), (InputActivityRevision{before.keyDown + 1, before.leftMouseDown, before.rightMouseDown,
                                                        before.otherMouseDown}));
  press(1);
  press(3);
  press(3);
  press(2);
  press(8);
  EXPECT_EQ(activity->current(), (InputActivityRevision{before.keyDown + 1, before.leftMouseDown + 1,
                                                        before.rightMouseDown + 2, before.otherMouseDown + 2}));
  // A reading with nothing pressed between is the same.
  EXPECT_EQ(activity->current(), activity->current());
}

// A key code the keyboard map binds to nothing types and moves nothing
// (the key tap sends one with a held modifier): its presses are not
// counted, until the map binds it to a symbol.
TEST(XInputActivity, APressOfAKeyCodeBoundToNothingIsNotCountedUntilTheMapBindsIt) {
  const auto activity = XInputActivity::connect(desktop().display());
  ASSERT_TRUE(activity);
  TestClient user;
  const auto free = keyCodesBoundToNothing(user.display());
  ASSERT_FALSE(free.empty());
  const KeyCode code = free.back();
  const auto tap = [&] {
    user.press(code, true);
    user.press(code, false);
  };
  const auto before = activity->current();
  tap();
  EXPECT_EQ(activity->current().keyDown, before.keyDown);
  int width = 0;
  XFree(XGetKeyboardMapping(user.display(), code, 1, &width));
  std::vector<KeySym> row(static_cast<std::size_t>(width), NoSymbol);
  row[0] = XK_F35;
  XChangeKeyboardMapping(user.display(), code, width, row.data(), 1);
  XSync(user.display(), False);
  tap();
  EXPECT_EQ(activity->current().keyDown, before.keyDown + 1);
  row[0] = NoSymbol;
  XChangeKeyboardMapping(user.display(), code, width, row.data(), 1);
  XSync(user.display(), False);
  tap();
  EXPECT_EQ(activity->current().keyDown, before.keyDown + 1);
}

// A modifier pressed alone types nothing: a talk key that is one (right
// Alt) is pressed for every dictation, and two dictations in a row with
// nothing else pressed between them read the same count. A modifier
// pressed with a key counts once, for the key.
TEST(XInputActivity, AModifierPressedAloneIsNotCountedAndWithAKeyCountsOnce) {
  const auto activity = XInputActivity::connect(desktop().display());
  ASSERT_TRUE(activity);
  TestClient user;
  const auto before = activity->current();
  for (const KeySym modifier : {XK_Alt_R, XK_Shift_L, XK_Control_L, XK_Super_L}) {
    SCOPED_TRACE(XKeysymToString(modifier));
    user.key(modifier, true);
    user.key(modifier, false);
    EXPECT_EQ(activity->current().keyDown, before.keyDown);
  }
  user.key(XK_Shift_L, true);
  user.key(XK_Insert, true);
  user.key(XK_Insert, false);
  user.key(XK_Shift_L, false);
  EXPECT_EQ(activity->current().keyDown, before.keyDown + 1);
}

TEST(XInputActivity, AServerThatDoesNotAnswerGivesNoCounters) { EXPECT_EQ(XInputActivity::connect(":9999"), nullptr); }

}  // namespace
}  // namespace VelunorAgent::Linux::tests
