// The distribution's word processor, LibreOffice Writer, whose document
// shows each paragraph on the accessibility bus as an editable paragraph
// of several lines: a text area whose text around the caret is read for
// the dictation's fit, and which takes the dictation where the caret is.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorAgent/Accessibility/utf16_text.hpp"
#include "VelunorAgent/Execution/Checks/revalidation.hpp"
#include "VelunorPlatform/Linux/testing/session_user.hpp"
#include "accessible_lookup.hpp"
#include "desktop.hpp"
#include "dictation_road.hpp"
#include "office_program.hpp"
#include "program_in_folder.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

using VelunorAgent::UTF16Span;

TEST(WriterWrite, AParagraphIsATextAreaReadAroundTheCaretAndTheDictationLandsThere) {
  if (!desktop().waylandDisplay().empty()) GTEST_SKIP() << "Writer is started on an X11 session";
  if (!officeProgramInstalled("writer")) GTEST_SKIP() << "no LibreOffice Writer (scripts/setup installs it)";
  VelunorPlatform::MainQueue queue;
  queue.poll();
  DictationRoad road(queue, clipboardAllowed());
  ASSERT_TRUE(road.backends) << road.backends.error();
  ASSERT_TRUE(road.pasteboard) << "the clipboard";

  ProgramInFolder office("writer");
  const std::string line = "Dear Sam, Thank you for the flowers.";
  std::ofstream(office.folder / "letter.txt") << line << "\n";
  // The person opens the letter, clicks into its window, and goes to the
  // end of the line.
  startOfficeProgram(office, "writer", {(office.folder / "letter.txt").string()});
  ASSERT_TRUE(office.failure.empty()) << office.failure;
  auto* writer = &*office.process;
  auto user = testing::SessionUser::connect(desktop());
  ASSERT_TRUE(user) << user.error();
  const auto paragraph = road.focusedTextArea(*writer);
  ASSERT_TRUE(paragraph) << writer->failure("never focused its paragraph as a text area");
  // Named as the desktop shows it, by the desktop file its window names,
  // not by its process (soffice.bin), which shows every program of the
  // suite.
  const auto application = road.workspace.runningApplication(writer->pid());
  ASSERT_TRUE(application);
  EXPECT_EQ(application->displayName(), "LibreOffice Writer");
  const auto end = static_cast<std::int64_t>(line.size());
  ASSERT_TRUE((*user)->press("End"));
  ASSERT_TRUE(runUntil([&] { return road.backends->tree->selectedUTF16Range(*paragraph) == UTF16Span{end, end}; }));
  // Done loading once it answers for its text: a Writer still starting up
  // answers the bus late.
  const auto units = VelunorAgent::utf16Repairing(line);
  ASSERT_TRUE(runUntil([&] { return road.backends->tree->text(*paragraph, UTF16Span{0, end}) == units; }));

  // The service fits "see you soon" after it as " See you soon.".
  ASSERT_TRUE(road.writesIntoTextArea(line, {end, end}, " See you soon.")) << "the paragraph";
  EXPECT_TRUE(road.holds(*paragraph, u"Dear Sam, Thank you for the flowers. See you soon."));

  // A paragraph the person types by keys, the caret then put mid-text.
  ASSERT_TRUE((*user)->press("End"));
  ASSERT_TRUE((*user)->press("Return"));
  std::string text = "I wrote to my sister, she will be happy.";
  ASSERT_TRUE((*user)->type(text));
  // Each place the keys put the caret is seen in turn, so that a busy
  // Writer that has not yet had the last keys is not read as if it had.
  auto typed = road.focusedTextArea(*writer);
  ASSERT_TRUE(typed) << writer->failure("never focused the typed paragraph");
  const auto caretComesTo = [&](std::int64_t offset) { return road.caretComesTo(*writer, *typed, offset); };
  ASSERT_TRUE(caretComesTo(static_cast<std::int64_t>(text.size()))) << "the typed words never showed";
  ASSERT_TRUE((*user)->press("Home"));
  ASSERT_TRUE(caretComesTo(0)) << "the caret never came to the line's start";
  for (int step = 0; step < 22; ++step) ASSERT_TRUE((*user)->press("Right"));
  ASSERT_TRUE(caretComesTo(22)) << "the caret never came to 22";
  const auto second = road.admitOnceAnswering();
  const auto* secondCleared = std::get_if<VelunorAgent::TargetAdmission::cleared>(&second.value);
  ASSERT_NE(secondCleared, nullptr) << "the typed paragraph was refused: " << refusalOf(second);
  const auto around = road.contexts->capture(secondCleared->target, VelunorAgent::RequestedOperation::insert,
                                             VelunorCore::ContextReach::full);
  // What the admitted field was, where the text read around its caret is
  // not the paragraph's.
  const auto admitted = [&] {
    auto& tree = *road.backends->tree;
    const auto handles = secondCleared->target.target.identity.targetHandles();
    if (!handles) return std::string("no element");
    const auto& element = handles->element();
    const auto count = tree.characterCount(element);
    const auto caret = tree.selectedUTF16Range(element);
    return std::string(tree.same(element, *typed) ? "the typed paragraph" : "another element") + ", holding \"" +
           VelunorAgent::utf8Repairing(tree.text(element, {0, count.value_or(0)}).value_or(u"(unread)")) +
           "\", its caret " + (caret ? std::to_string(caret->start) : std::string("unread"));
  };
  EXPECT_EQ(around.before, "I wrote to my sister, ") << admitted();
  EXPECT_EQ(around.after, "she will be happy.") << admitted();

  // Dictations mid-text in a row, as a person makes them: each held where
  // the caret was put by keys in the paragraph the one before wrote into,
  // some after the keyboard went to the toolbars and back and a click
  // into the page below the text (Writer then tells of focus on its
  // window's root pane, and of none on the paragraph the caret went to),
  // each written there.
  struct Dictation {
    std::int64_t at;
    std::string words;
    bool clickedIn;
  };
  const std::vector<Dictation> dictations{{22, "I think ", true}, {2, "also ", false},    {48, "very ", true},
                                          {13, "little ", true},  {60, "really ", false}, {7, "once ", true}};
  for (const auto& [at, words, clickedIn] : dictations) {
    SCOPED_TRACE(words);
    if (clickedIn) {
      ASSERT_TRUE((*user)->press("F6"));
      ASSERT_TRUE((*user)->press("Escape"));
      ASSERT_TRUE((*user)->click(writer->pid(), "", 600, 500)) << "the page below the text";
    }
    // The caret seen at the line's start first: the dictation before may
    // have left it where this one goes.
    ASSERT_TRUE((*user)->press("Home"));
    ASSERT_TRUE(caretComesTo(0)) << "the caret never came to the line's start";
    for (std::int64_t step = 0; step < at; ++step) ASSERT_TRUE((*user)->press("Right"));
    ASSERT_TRUE(caretComesTo(at)) << "the caret never came to " << at;
    ASSERT_TRUE(road.writesIntoTextArea(text.substr(0, static_cast<std::size_t>(at)), {at, at}, words));
    text.insert(static_cast<std::size_t>(at), words);
    EXPECT_TRUE(road.holds(*typed, VelunorAgent::utf16Repairing(text)));
    EXPECT_TRUE(caretComesTo(at + static_cast<std::int64_t>(words.size()))) << "the caret was left elsewhere";
  }
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
