// The distribution's word processor, LibreOffice Writer, whose document
// shows each paragraph on the accessibility bus as an editable paragraph
// of several lines: a text area whose text around the caret is read for
// the dictation's fit, and which takes the dictation where the caret is.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorAgent/Accessibility/utf16_text.hpp"
#include "VelunorAgent/Execution/Checks/revalidation.hpp"
#include "VelunorPlatform/Linux/testing/child_process.hpp"
#include "VelunorPlatform/Linux/testing/session_user.hpp"
#include "VelunorPlatform/Linux/testing/test_editor.hpp"
#include "accessible_lookup.hpp"
#include "desktop.hpp"
#include "dictation_road.hpp"
#include "support/temporary_folder.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

using testing::ChildProcess;
using VelunorAgent::UTF16Span;

// The program itself, not the launcher that starts it as a child: the
// process on the accessibility bus is the one the test started.
constexpr const char* kWriter = "/usr/lib/libreoffice/program/soffice.bin";
// What it ends with when it wants to be started again.
constexpr int kStartAgain = 81;

TEST(WriterWrite, AParagraphIsATextAreaReadAroundTheCaretAndTheDictationLandsThere) {
  if (!desktop().waylandDisplay().empty()) GTEST_SKIP() << "Writer is started on an X11 session";
  if (!std::filesystem::exists(kWriter)) GTEST_SKIP() << "no LibreOffice Writer (scripts/setup installs it)";
  VelunorPlatform::MainQueue queue;
  queue.poll();
  DictationRoad road(queue, clipboardAllowed());
  ASSERT_TRUE(road.backends) << road.backends.error();
  ASSERT_TRUE(road.pasteboard) << "the clipboard";

  const VelunorPlatform::testing::TemporaryFolder folder;
  const std::string line = "Dear Sam, Thank you for the flowers.";
  std::ofstream(folder.path() / "letter.txt") << line << "\n";
  auto environment = desktop().childEnvironment();
  // Its GTK 3 face, which puts its document on the accessibility bus.
  environment["SAL_USE_VCLPLUGIN"] = "gtk3";
  const auto launch = [&] {
    return ChildProcess::start({"writer",
                                {kWriter, "--writer", "--norestore", "--nologo", "--nodefault",
                                 "-env:UserInstallation=file://" + (folder.path() / "profile").string(),
                                 (folder.path() / "letter.txt").string()},
                                environment,
                                desktop().logFor("writer"),
                                {}});
  };
  auto started = launch();
  ASSERT_TRUE(started) << started.error();
  std::optional<ChildProcess> writer(std::move(*started));
  auto user = testing::SessionUser::connect(desktop());
  ASSERT_TRUE(user) << user.error();
  // The person clicks into its window, and goes to the end of the line.
  // On its first start in a new profile Writer makes the profile and ends
  // asking to be started again (its launcher's part, done here).
  const auto shown = [&] {
    return runUntilStarted([&] { return (*user)->activate(writer->pid(), "") || writer->hasExited(); });
  };
  ASSERT_TRUE(shown()) << writer->failure("showed no window");
  if (writer->hasExited()) {
    const auto status = writer->waitForExit(testing::deadlineIn(testing::TestEditor::answerLimit));
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == kStartAgain) << writer->failure("ended");
    started = launch();
    ASSERT_TRUE(started) << started.error();
    writer.emplace(std::move(*started));
    ASSERT_TRUE(shown() && !writer->hasExited()) << writer->failure("showed no window");
  }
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
  ASSERT_TRUE((*user)->type("I wrote to my sister, she will be happy."));
  ASSERT_TRUE((*user)->press("Home"));
  for (int step = 0; step < 22; ++step) ASSERT_TRUE((*user)->press("Right"));
  // Writer may put a new paragraph in the typed one's place as the keys
  // come: the focused one is asked for again until it has the caret.
  auto typed = road.focusedTextArea(*writer);
  ASSERT_TRUE(typed) << writer->failure("never focused the typed paragraph");
  ASSERT_TRUE(runUntil([&] {
    if (road.backends->tree->selectedUTF16Range(*typed) == UTF16Span{22, 22}) return true;
    if (auto now = road.focusedTextArea(*writer)) typed = std::move(now);
    return false;
  }));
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
  std::string text = "I wrote to my sister, she will be happy.";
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
    ASSERT_TRUE((*user)->press("Home"));
    for (std::int64_t step = 0; step < at; ++step) ASSERT_TRUE((*user)->press("Right"));
    ASSERT_TRUE(runUntil([&] {
      if (road.backends->tree->selectedUTF16Range(*typed) == UTF16Span{at, at}) return true;
      if (auto now = road.focusedTextArea(*writer)) typed = std::move(now);
      return false;
    })) << "the caret never came to "
        << at;
    ASSERT_TRUE(road.writesIntoTextArea(text.substr(0, static_cast<std::size_t>(at)), {at, at}, words));
    text.insert(static_cast<std::size_t>(at), words);
    EXPECT_TRUE(road.holds(*typed, VelunorAgent::utf16Repairing(text)));
  }
  writer.reset();
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
