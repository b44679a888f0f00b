// The distribution's spreadsheet, LibreOffice Calc: a cell being edited
// shows its text on the accessibility bus as an editable paragraph, as
// Writer's paragraphs are, and takes the dictation where the caret is; a
// cell selected and not being edited leaves the keyboard to the sheet as a
// whole, and takes the dictation's paste in place of what it held. A
// second program of the suite beside Writer, so that a rule tuned to one
// shows its limits on the other.
#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "VelunorAgent/Accessibility/utf16_text.hpp"
#include "VelunorAgent/Linux/common/Accessibility/atspi_element.hpp"
#include "VelunorPlatform/Linux/testing/session_user.hpp"
#include "accessible_lookup.hpp"
#include "clipboard_client.hpp"
#include "desktop.hpp"
#include "dictation_road.hpp"
#include "office_program.hpp"
#include "program_in_folder.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

// A new spreadsheet in a profile of the test's own, the road of the
// dictation, and the person at the keyboard.
class CalcWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!desktop().waylandDisplay().empty()) GTEST_SKIP() << "Calc is started on an X11 session";
    if (!officeProgramInstalled("calc")) GTEST_SKIP() << "no LibreOffice Calc (scripts/setup installs it)";
    queue_.poll();
    road_.emplace(queue_, clipboardAllowed());
    ASSERT_TRUE(road_->backends) << road_->backends.error();
    startOfficeProgram(office_, "calc", {});
    ASSERT_TRUE(office_.failure.empty()) << office_.failure;
    auto user = testing::SessionUser::connect(desktop());
    ASSERT_TRUE(user) << user.error();
    user_ = std::move(*user);
  }

  VelunorPlatform::MainQueue queue_;
  // Made before the program starts: its tree hears of the sheet's focus.
  std::optional<DictationRoad> road_;
  ProgramInFolder office_{"calc"};
  std::unique_ptr<testing::SessionUser> user_;
};

// A new spreadsheet; the person types into its first cell and dictates
// after the typed words, then opens the cell again and dictates mid-text
// where the caret was put by keys.
TEST_F(CalcWrite, ACellBeingEditedTakesTheDictationAtItsCaret) {
  const auto& calc = *office_.process;
  auto& tree = *road_->backends->tree;
  // Ready for keys once its sheet has the focus: a Calc still starting
  // shows its window before its grid takes the keyboard.
  ASSERT_TRUE(runUntilStarted([&] {
    auto focused = tree.focusedApplication();
    return focused && tree.pid(*focused).value_or(0) == calc.pid() && tree.focusedElement(*focused);
  })) << calc.failure("never focused its sheet");
  ASSERT_TRUE(user_->type("Dear Sam,"));
  auto cell = road_->focusedTextArea(calc);
  ASSERT_TRUE(cell) << calc.failure("never focused the edited cell as a text area");
  // Named as the desktop shows it once its document's window is up (the
  // suite names its windows by the program only then).
  const auto application = road_->workspace.runningApplication(calc.pid());
  ASSERT_TRUE(application);
  EXPECT_EQ(application->displayName(), "LibreOffice Calc");
  ASSERT_TRUE(road_->caretComesTo(calc, *cell, 9)) << "the typed words never showed";
  ASSERT_TRUE(road_->writesIntoTextArea("Dear Sam,", {9, 9}, " See you soon."));
  EXPECT_TRUE(road_->holds(*cell, u"Dear Sam, See you soon."));
  // The caret after the words, where the person's next key goes.
  EXPECT_TRUE(road_->caretComesTo(calc, *cell, 23)) << "the caret was left before the dictation";

  // The cell taken in, then opened again to be edited, as a person goes
  // back to a cell to add to it: the keys then move the caret in its text.
  ASSERT_TRUE(user_->press("Return"));
  // Taken in once its text no longer has the focus: the caret read next is
  // then of the cell opened again, not the one the Return ended.
  ASSERT_TRUE(runUntil([&] {
    const auto focused = tree.focusedApplication();
    if (!focused || tree.pid(*focused).value_or(0) != calc.pid()) return false;
    const auto now = tree.focusedElement(*focused);
    return now && *now != *cell;
  })) << "the cell was never taken in";
  ASSERT_TRUE(user_->press("Up"));
  ASSERT_TRUE(user_->press("F2"));
  ASSERT_TRUE(road_->caretComesTo(calc, *cell, 23)) << "the cell was never opened again with its text";
  ASSERT_TRUE(user_->press("Home"));
  ASSERT_TRUE(road_->caretComesTo(calc, *cell, 0)) << "the caret never came to the cell's start";
  for (int step = 0; step < 10; ++step) ASSERT_TRUE(user_->press("Right"));
  ASSERT_TRUE(road_->caretComesTo(calc, *cell, 10)) << "the caret never came to 10";
  ASSERT_TRUE(road_->writesIntoTextArea("Dear Sam, ", {10, 10}, "I hope to "));
  EXPECT_TRUE(road_->holds(*cell, u"Dear Sam, I hope to See you soon."));
  EXPECT_TRUE(road_->caretComesTo(calc, *cell, 20)) << "the caret was left before the dictation";
}

// The text the sheet's cell at the row of its first column shows, read
// over the sheet's table.
std::optional<std::string> cellText(AtspiAccessible* sheet, int row) {
  AtspiTable* table = atspi_accessible_get_table_iface(sheet);
  if (table == nullptr) return std::nullopt;
  AtspiAccessible* cell = atspi_table_get_accessible_at(table, row, 0, nullptr);
  g_object_unref(table);
  if (cell == nullptr) return std::nullopt;
  std::optional<std::string> shown;
  if (AtspiText* text = atspi_accessible_get_text_iface(cell)) {
    const auto count = atspi_text_get_character_count(text, nullptr);
    if (gchar* content = atspi_text_get_text(text, 0, count, nullptr)) {
      shown = content;
      g_free(content);
    }
    g_object_unref(text);
  }
  g_object_unref(cell);
  return shown;
}

// The role of what the tree takes for the focus, said when a wait fails.
std::string focusedRole(VelunorAgent::AccessibilityTree& tree) {
  const auto application = tree.focusedApplication();
  if (!application) return "no application";
  const auto element = tree.focusedElement(*application);
  if (!element) return "nothing";
  gchar* name = atspi_accessible_get_role_name(VelunorAgent::Linux::atspiAccessible(*element), nullptr);
  std::string role = name != nullptr ? name : "unknown";
  g_free(name);
  return role;
}

// Whether the sheet's cell at the row of its first column is its current
// one: the cell the person's keys go to.
bool isCurrentCell(AtspiAccessible* sheet, int row) {
  AtspiTable* table = atspi_accessible_get_table_iface(sheet);
  if (table == nullptr) return false;
  AtspiAccessible* cell = atspi_table_get_accessible_at(table, row, 0, nullptr);
  g_object_unref(table);
  if (cell == nullptr) return false;
  atspi_accessible_clear_cache(cell);
  AtspiStateSet* states = atspi_accessible_get_state_set(cell);
  const bool focused = states != nullptr && atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
  if (states != nullptr) g_object_unref(states);
  g_object_unref(cell);
  return focused;
}

// A cell selected and not being edited, as a person leaves one after the
// Return that takes a cell in or an arrow key: the sheet has the keyboard
// as a whole, and what the person types replaces the cell's content. The
// dictation is pasted there, replacing it too, in an empty cell, one that
// holds words and one that holds a number; the person's clipboard comes
// back. A second dictation right after the first joins it.
TEST_F(CalcWrite, ASelectedCellTakesTheDictationInPlaceOfWhatItHeld) {
  ASSERT_TRUE(road_->pasteboard) << "the clipboard";
  // The sheet tells of its current cell moving (a cell focused, the
  // sheet's active descendant changed): each wakes a wait on it.
  static constexpr const char* moves[] = {"object:active-descendant-changed", "object:state-changed:focused"};
  const auto cellMoves = AccessibilityEvents::listen(moves, [](const AtspiEvent&) {});
  const auto& calc = *office_.process;
  auto& tree = *road_->backends->tree;
  std::optional<VelunorAgent::AccessibilityTree::Element> sheet;
  ASSERT_TRUE(runUntilStarted([&] {
    auto focused = tree.focusedApplication();
    if (!focused || tree.pid(*focused).value_or(0) != calc.pid()) return false;
    auto element = tree.focusedElement(*focused);
    if (!element ||
        atspi_accessible_get_role(VelunorAgent::Linux::atspiAccessible(*element), nullptr) != ATSPI_ROLE_TABLE)
      return false;
    sheet = *element;
    return true;
  })) << calc.failure("never focused its sheet")
      << "; focused: " << focusedRole(tree);
  AtspiAccessible* grid = VelunorAgent::Linux::atspiAccessible(*sheet);
  // A number and words typed into the first two cells, each taken in by
  // Return, which selects the cell below.
  ASSERT_TRUE(user_->type("42"));
  ASSERT_TRUE(user_->press("Return"));
  ASSERT_TRUE(user_->type("Old words"));
  ASSERT_TRUE(user_->press("Return"));
  ASSERT_TRUE(runUntil([&] { return cellText(grid, 1) == "Old words" && isCurrentCell(grid, 2); }))
      << "the typed cells never showed: " << cellText(grid, 1).value_or("(none)");

  // The dictation pasted into the current cell, the row's cell then
  // holding `holds` alone, read back over the sheet.
  const auto dictate = [&](const std::string& dictation, int row, const std::string& holds) {
    const auto admission = road_->admitOnceAnswering();
    const auto* cleared = std::get_if<VelunorAgent::TargetAdmission::cleared>(&admission.value);
    ASSERT_NE(cleared, nullptr) << "the sheet was refused: " << refusalOf(admission);
    EXPECT_TRUE(cleared->target.target.identity.sheet);
    EXPECT_TRUE(road_->pastesInto(cleared->target, dictation));
    EXPECT_TRUE(runUntil([&] { return cellText(grid, row) == holds; }))
        << "the cell holds \"" << cellText(grid, row).value_or("(none)") << "\"";
  };

  ClipboardClient person(desktop().display());
  struct Case {
    const char* cell;
    int row;
    // The key that moves to it from the case before.
    const char* move;
    std::string dictation;
  };
  const Case cases[] = {
      {"an empty cell", 2, nullptr, "See you soon."},
      {"a cell holding words", 1, "Up", "Thank you for the flowers."},
      {"a cell holding a number", 0, "Up", "Forty two"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.cell);
    if (each.move != nullptr) ASSERT_TRUE(user_->press(each.move));
    ASSERT_TRUE(runUntil([&] { return isCurrentCell(grid, each.row); })) << "the cell was never selected";
    const ClipboardTargets usersClipboard{{"UTF8_STRING", {'t', 'h', 'e', 'i', 'r', 's'}}};
    ASSERT_TRUE(person.copy(usersClipboard));
    dictate(each.dictation, each.row, each.dictation);
    EXPECT_EQ(person.read(), usersClipboard) << "the person's clipboard";
  }
  // A second dictation, nothing pressed since the first: the cell holds
  // both, as it would the person's typing, not the second alone.
  dictate("and more", 0, "Forty two and more");
  // The cells the dictations did not go to are as the person left them.
  EXPECT_EQ(cellText(grid, 3), "");
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
