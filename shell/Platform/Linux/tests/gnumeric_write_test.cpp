// The desktop's other spreadsheet, Gnumeric, beside Calc: its sheet is not
// on the accessibility bus (a focused bare container of GTK's stands for
// it), so nothing there tells that it is a sheet. It takes the dictation
// as a document its GTK program draws, by GTK's Ctrl+V, which replaces what
// a selected cell held, as Calc's paste does.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "VelunorPlatform/Linux/testing/session_user.hpp"
#include "accessible_lookup.hpp"
#include "clipboard_client.hpp"
#include "desktop.hpp"
#include "desktop_changes.hpp"
#include "dictation_road.hpp"
#include "program_in_folder.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

constexpr const char* kGnumeric = "/usr/bin/gnumeric";

// A cell selected, not being edited, in a new workbook: one that holds
// words and one that holds a number, each read back by the person's copy
// of the cell. (A second dictation right after the first is pasted over
// it: nothing tells velunor that this document is a sheet, whose paste
// replaces what the cell holds, where a word processor's goes in after the
// words pasted before.)
TEST(GnumericWrite, ASelectedCellTakesTheDictationInPlaceOfWhatItHeld) {
  if (!desktop().waylandDisplay().empty()) GTEST_SKIP() << "Gnumeric is started on an X11 session";
  if (!std::filesystem::exists(kGnumeric)) GTEST_SKIP() << "no Gnumeric (scripts/setup installs it)";
  VelunorPlatform::MainQueue queue;
  queue.poll();
  DictationRoad road(queue, clipboardAllowed());
  ASSERT_TRUE(road.backends) << road.backends.error();
  ASSERT_TRUE(road.pasteboard) << "the clipboard";
  ProgramInFolder gnumeric("gnumeric");
  gnumeric.start("gnumeric", {kGnumeric}, desktop().childEnvironment());
  ASSERT_TRUE(gnumeric.failure.empty()) << gnumeric.failure;
  const auto& program = *gnumeric.process;
  auto user = testing::SessionUser::connect(desktop());
  ASSERT_TRUE(user) << user.error();
  // A new owner of the clipboard wakes the waits on the person's copy.
  const DesktopChanges changes;
  ClipboardClient person(desktop().display());

  // The sheet is the target once GTK has told of its focused widget.
  const auto admitted = [&]() -> std::optional<VelunorAgent::ClearedTarget> {
    std::optional<VelunorAgent::ClearedTarget> target;
    (void)runUntilStarted([&] {
      const auto admission = road.admitOnceAnswering();
      const auto* cleared = std::get_if<VelunorAgent::TargetAdmission::cleared>(&admission.value);
      if (cleared == nullptr || cleared->target.target.identity.pid != program.pid() ||
          !cleared->target.target.identity.drawnDocument)
        return false;
      target = cleared->target;
      return true;
    });
    return target;
  };
  const auto dictate = [&](const std::string& dictation) {
    const auto target = admitted();
    ASSERT_TRUE(target) << "the sheet was never the target";
    // Nothing on the bus says it is a sheet.
    EXPECT_FALSE(target->target.identity.sheet);
    EXPECT_TRUE(road.pastesInto(*target, dictation));
  };
  // The clipboard's text, without the line break a copied cell ends with.
  const auto clipboardText = [&] {
    const auto bytes = person.readTarget("UTF8_STRING");
    std::string text = bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  };
  // What the selected cell holds, as the person's copy of it says: the
  // clipboard's text once the copy has changed it.
  const auto copiedCell = [&] {
    const auto before = clipboardText();
    EXPECT_TRUE((*user)->key("Control_L", true));
    EXPECT_TRUE((*user)->press("c"));
    EXPECT_TRUE((*user)->key("Control_L", false));
    std::string copied;
    (void)runUntil([&] {
      copied = clipboardText();
      return !copied.empty() && copied != before;
    });
    return copied;
  };
  ASSERT_TRUE(admitted()) << "the sheet was never the target";
  ASSERT_TRUE((*user)->type("42"));
  ASSERT_TRUE((*user)->press("Return"));
  ASSERT_TRUE((*user)->type("Old words"));
  ASSERT_TRUE((*user)->press("Return"));
  ASSERT_TRUE((*user)->press("Up"));
  ASSERT_EQ(copiedCell(), "Old words") << "the typed cell never showed";

  struct Case {
    const char* cell;
    // The key that moves to it from the case before.
    const char* move;
    std::string dictation;
  };
  const Case cases[] = {
      {"a cell holding words", nullptr, "Thank you for the flowers."},
      {"a cell holding a number", "Up", "Forty two"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.cell);
    if (each.move != nullptr) ASSERT_TRUE((*user)->press(each.move));
    const ClipboardTargets usersClipboard{{"UTF8_STRING", {'t', 'h', 'e', 'i', 'r', 's'}}};
    ASSERT_TRUE(person.copy(usersClipboard));
    dictate(each.dictation);
    EXPECT_EQ(person.read(), usersClipboard) << "the person's clipboard";
    EXPECT_EQ(copiedCell(), each.dictation);
  }
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
