// The distribution's spreadsheet, LibreOffice Calc: a cell being edited
// shows its text on the accessibility bus as an editable paragraph, as
// Writer's paragraphs are, and takes the dictation where the caret is. A
// second program of the suite beside Writer, so that a rule tuned to one
// shows its limits on the other.
#include <gtest/gtest.h>

#include <string>

#include "VelunorAgent/Accessibility/utf16_text.hpp"
#include "VelunorPlatform/Linux/testing/session_user.hpp"
#include "accessible_lookup.hpp"
#include "desktop.hpp"
#include "dictation_road.hpp"
#include "office_program.hpp"
#include "program_in_folder.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

// A new spreadsheet; the person types into its first cell and dictates
// after the typed words, then opens the cell again and dictates mid-text
// where the caret was put by keys.
TEST(CalcWrite, ACellBeingEditedTakesTheDictationAtItsCaret) {
  if (!desktop().waylandDisplay().empty()) GTEST_SKIP() << "Calc is started on an X11 session";
  if (!officeProgramInstalled("calc")) GTEST_SKIP() << "no LibreOffice Calc (scripts/setup installs it)";
  VelunorPlatform::MainQueue queue;
  queue.poll();
  DictationRoad road(queue, clipboardAllowed());
  ASSERT_TRUE(road.backends) << road.backends.error();

  ProgramInFolder office("calc");
  startOfficeProgram(office, "calc", {});
  ASSERT_TRUE(office.failure.empty()) << office.failure;
  const auto& calc = *office.process;
  auto user = testing::SessionUser::connect(desktop());
  ASSERT_TRUE(user) << user.error();
  auto& tree = *road.backends->tree;
  // Ready for keys once its sheet has the focus: a Calc still starting
  // shows its window before its grid takes the keyboard.
  ASSERT_TRUE(runUntilStarted([&] {
    auto focused = tree.focusedApplication();
    return focused && tree.pid(*focused).value_or(0) == calc.pid() && tree.focusedElement(*focused);
  })) << calc.failure("never focused its sheet");
  ASSERT_TRUE((*user)->type("Dear Sam,"));
  auto cell = road.focusedTextArea(calc);
  ASSERT_TRUE(cell) << calc.failure("never focused the edited cell as a text area");
  // Named as the desktop shows it once its document's window is up (the
  // suite names its windows by the program only then).
  const auto application = road.workspace.runningApplication(calc.pid());
  ASSERT_TRUE(application);
  EXPECT_EQ(application->displayName(), "LibreOffice Calc");
  ASSERT_TRUE(road.caretComesTo(calc, *cell, 9)) << "the typed words never showed";
  ASSERT_TRUE(road.writesIntoTextArea("Dear Sam,", {9, 9}, " See you soon."));
  EXPECT_TRUE(road.holds(*cell, u"Dear Sam, See you soon."));
  // The caret after the words, where the person's next key goes.
  EXPECT_TRUE(road.caretComesTo(calc, *cell, 23)) << "the caret was left before the dictation";

  // The cell taken in, then opened again to be edited, as a person goes
  // back to a cell to add to it: the keys then move the caret in its text.
  ASSERT_TRUE((*user)->press("Return"));
  // Taken in once its text no longer has the focus: the caret read next is
  // then of the cell opened again, not the one the Return ended.
  ASSERT_TRUE(runUntil([&] {
    const auto focused = tree.focusedApplication();
    if (!focused || tree.pid(*focused).value_or(0) != calc.pid()) return false;
    const auto now = tree.focusedElement(*focused);
    return now && *now != *cell;
  })) << "the cell was never taken in";
  ASSERT_TRUE((*user)->press("Up"));
  ASSERT_TRUE((*user)->press("F2"));
  ASSERT_TRUE(road.caretComesTo(calc, *cell, 23)) << "the cell was never opened again with its text";
  ASSERT_TRUE((*user)->press("Home"));
  ASSERT_TRUE(road.caretComesTo(calc, *cell, 0)) << "the caret never came to the cell's start";
  for (int step = 0; step < 10; ++step) ASSERT_TRUE((*user)->press("Right"));
  ASSERT_TRUE(road.caretComesTo(calc, *cell, 10)) << "the caret never came to 10";
  ASSERT_TRUE(road.writesIntoTextArea("Dear Sam, ", {10, 10}, "I hope to "));
  EXPECT_TRUE(road.holds(*cell, u"Dear Sam, I hope to See you soon."));
  EXPECT_TRUE(road.caretComesTo(calc, *cell, 20)) << "the caret was left before the dictation";
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
