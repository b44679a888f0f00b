// The accessibility tree and direct write over the accessibility bus,
// against the text views of other toolkits' programs: a GTK 3 program of
// the distribution and a Qt one.
#include <atspi/atspi.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>

#include "VelunorAgent/Accessibility/accessibility_permission.hpp"
#include "VelunorAgent/Accessibility/utf16_text.hpp"
#include "VelunorAgent/Admission/secure_target_detection.hpp"
#include "VelunorAgent/Context/accessibility_context_capture.hpp"
#include "VelunorAgent/Execution/Checks/action_lease.hpp"
#include "VelunorAgent/Execution/Checks/revalidation.hpp"
#include "VelunorAgent/Execution/system_action_execution.hpp"
#include "VelunorAgent/System/desktop_backends.hpp"
#include "VelunorAgent/Execution/Checks/mutation_gate.hpp"
#include "VelunorAgent/Execution/Direct/direct_insertion.hpp"
#include "VelunorAgent/Linux/common/Accessibility/atspi_accessibility_tree.hpp"
#include "VelunorAgent/Linux/common/Accessibility/atspi_element.hpp"
#include "VelunorAgent/Linux/common/Accessibility/atspi_trust.hpp"
#include "VelunorAgent/Linux/common/Execution/atspi_accessibility_writer.hpp"
#include "VelunorAgent/Linux/common/Execution/atspi_selection_mover.hpp"
#include "VelunorAgent/Linux/common/Microphone/pulse_server.hpp"
#include "VelunorAgent/Linux/wayland/System/wayland_desktop_backends.hpp"
#include "VelunorAgent/Linux/x11/System/x11_desktop_backends.hpp"
#include "VelunorAgent/TargetCapture/system_target_capture.hpp"
#include "VelunorAgent/Workspace/application_activations.hpp"
#include "VelunorPlatform/Linux/common/Application/windowing_system.hpp"
#include "VelunorPlatform/Linux/wayland/Pasteboard/data_control_pasteboard.hpp"
#include "VelunorPlatform/Linux/wayland/Pasteboard/unoffered_pasteboard.hpp"
#include "VelunorPlatform/Linux/x11/Pasteboard/x11_pasteboard.hpp"
#include "VelunorPlatform/Linux/common/Workspace/desktop_workspace.hpp"
#include "VelunorPlatform/Threads/host_clock.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"
#include "VelunorPlatform/Linux/testing/child_process.hpp"
#include "VelunorPlatform/Linux/testing/test_editor.hpp"
#include "accessible_lookup.hpp"
#include "hold_key_fakes.hpp"
#include "desktop.hpp"
#include "dictation_road.hpp"
#include "qt_editor.hpp"
#include "support/temporary_folder.hpp"
#include "accessibility_write_support.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

using testing::ChildProcess;

// The whole of a descriptor until its writer closes it, or none past the
// limit.
std::optional<std::string> readToEnd(int fd, const ChildProcess& child) {
  std::string whole;
  const auto deadline = testing::deadlineIn(testing::TestEditor::answerLimit);
  while (true) {
    if (testing::waitReadable(fd, child, deadline) == testing::WaitResult::timedOut) return std::nullopt;
    char buffer[4096];
    const auto got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return whole;
    whole.append(buffer, static_cast<std::size_t>(got));
  }
}

// Whether the program printed its window's X id ("0x" and hex digits at
// the start of a line; nothing ends it) on the descriptor before the limit.
bool shownWindow(int fd, const ChildProcess& child) {
  std::string seen;
  const auto deadline = testing::deadlineIn(testing::TestEditor::answerLimit);
  while (true) {
    for (std::size_t at = 0; at < seen.size(); at = seen.find('\n', at) + 1) {
      if (seen.compare(at, 2, "0x") == 0) return true;
      if (seen.find('\n', at) == std::string::npos) break;
    }
    if (testing::waitReadable(fd, child, deadline) != testing::WaitResult::ready) return false;
    char buffer[4096];
    const auto got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(got));
  }
}

// The line both toolkits' programs open: an emoji before the words a
// write replaces and one after them.
constexpr const char* lineWithEmoji = "caf\xC3\xA9 \xF0\x9F\x99\x82 old words \xF0\x9F\x91\x8D end";

// Writes line.txt, the one line, into the test's folder for a program to
// open.
void writeLine(const VelunorPlatform::testing::TemporaryFolder& folder, const std::string& line) {
  std::ofstream file(folder.path() / "line.txt", std::ios::binary);
  file << line;
}

// A GTK 3 application of the distribution, yad, showing the text of a file
// in an editable text view: the dictated text written at a selection in
// the middle of a line with emoji is where the selection was, read back by
// the tree, and what the application prints of its text when OK is
// pressed.
TEST(AccessibilityWriteGtk3, TheFocusedTextViewIsCapturedAndAWriteAtItsSelectionReadsBackAndIsWhatItHolds) {
  const auto tree = AtspiAccessibilityTree::connect({}, programsPatience);
  ASSERT_TRUE(tree) << "the accessibility bus";
  const std::string line = lineWithEmoji;
  const VelunorPlatform::testing::TemporaryFolder folder;
  writeLine(folder, line);
  // Its standard output is what it prints of its text; its standard error
  // names its window once the window is shown.
  int output[2];
  int errors[2];
  ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(errors, O_CLOEXEC), 0);
  auto dialog = ChildProcess::start(
      {"yad",
       {"/usr/bin/yad", "--text-info", "--editable", "--filename=" + (folder.path() / "line.txt").string(),
        "--title=Velunor text view", "--button=OK:0", "--print-xid"},
       desktop().childEnvironment(),
       desktop().logFor("yad"),
       {{output[1], 1}, {errors[1], 2}}});
  ::close(output[1]);
  ::close(errors[1]);
  ASSERT_TRUE(dialog) << dialog.error();
  // Read to the end, so that what it writes there later never stops it.
  const std::unique_ptr<int, void (*)(int*)> errorsOpen(&errors[0], [](int* fd) { ::close(*fd); });
  ASSERT_TRUE(shownWindow(errors[0], *dialog)) << dialog->failure("showed no window");

  // Its text view takes the focus as assistive technology gives it; the
  // desktop tells of it.
  // It comes on the accessibility bus about when its window shows, not
  // always before: the wait ends once the desktop has it.
  Element application;
  ASSERT_TRUE(runUntil([&] {
    application = tree->application(dialog->pid());
    return static_cast<bool>(application);
  })) << "yad never came on the accessibility bus";
  AtspiAccessible* view = findAccessible(VelunorAgent::Linux::atspiAccessible(application), ATSPI_ROLE_TEXT, "");
  ASSERT_NE(view, nullptr) << "the text view";
  EXPECT_TRUE(askFocus(view));
  g_object_unref(view);
  Element element;
  ASSERT_TRUE(runUntil([&] {
    auto focused = tree->focusedApplication();
    if (!focused || tree->pid(*focused).value_or(0) != dialog->pid()) return false;
    auto at = tree->focusedElement(*focused);
    if (!at || tree->role(*at) != ElementRole::textArea) return false;
    element = *at;
    return true;
  })) << "the text view was never reported focused";

  // "old words" is characters 7 to 16: units 8 to 17 (one emoji before it).
  VelunorAgent::Linux::AtspiSelectionMover mover(tree);
  ASSERT_TRUE(mover.select(UTF16Span{8, 17}, element));
  ASSERT_TRUE(runUntil([&] { return tree->selectedUTF16Range(element) == UTF16Span{8, 17}; }));

  // The capture the application makes as a hold begins.
  VelunorPlatform::MainQueue queue;
  queue.poll();
  DesktopWorkspace workspace;
  const auto capture = trustingCapture(tree, workspace, queue);
  const auto captured = capture->capture();
  ASSERT_TRUE(captured) << static_cast<int>(captured.error());
  EXPECT_EQ(captured->facts.bundleId, "linux.yad");
  EXPECT_EQ(tree->applicationId(element), "linux.yad");
  EXPECT_EQ(tree->role(element), ElementRole::textArea);
  EXPECT_EQ(tree->isSettable(VelunorAgent::ElementAttribute::selectedText, element), true);
  const auto whole = units(line);
  EXPECT_EQ(tree->characterCount(element), static_cast<std::int64_t>(whole.size()));
  EXPECT_EQ(tree->text(element, UTF16Span{0, static_cast<std::int64_t>(whole.size())}), whole);
  EXPECT_EQ(tree->text(element, UTF16Span{8, 17}), u"old words");

  AtspiAccessibilityWriter writer(tree);
  const std::string dictated = "new \xE2\x9C\x93 text \xF0\x9F\x8E\x89";
  ASSERT_TRUE(writer.replaceSelectedText(element, dictated, {}, permit()));
  const std::string expected = "caf\xC3\xA9 \xF0\x9F\x99\x82 " + dictated + " \xF0\x9F\x91\x8D end";
  const auto written = static_cast<std::int64_t>(units(dictated).size());
  EXPECT_EQ(tree->text(element, UTF16Span{0, static_cast<std::int64_t>(units(expected).size())}), units(expected));
  EXPECT_EQ(tree->selectedUTF16Range(element), (UTF16Span{8 + written, 8 + written}));
  EXPECT_EQ(capture->compare(*captured), VelunorAgent::TargetComparison{VelunorAgent::TargetComparison::same{}});

  // OK, pressed as assistive technology presses it: the application prints
  // the text it holds and ends.
  AtspiAccessible* ok = findAccessible(VelunorAgent::Linux::atspiAccessible(application), ATSPI_ROLE_PUSH_BUTTON, "OK");
  ASSERT_NE(ok, nullptr) << "the OK button";
  AtspiAction* action = atspi_accessible_get_action_iface(ok);
  g_object_unref(ok);
  ASSERT_NE(action, nullptr);
  EXPECT_TRUE(atspi_action_do_action(action, 0, nullptr));
  g_object_unref(action);
  const auto printed = readToEnd(output[0], *dialog);
  ::close(output[0]);
  ASSERT_TRUE(printed) << dialog->failure("printed nothing");
  EXPECT_EQ(*printed, expected);
  const auto status = dialog->waitForExit(testing::deadlineIn(testing::TestEditor::answerLimit));
  ASSERT_TRUE(status) << dialog->failure("did not end");
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << dialog->failure("its end");
}

// A Qt 5 editor of the distribution, FeatherPad, with a file of one line
// open (Qt puts its widgets on the accessibility bus when told to always):
// a selection made after an emoji is the one the editor shows, the
// dictated text written over it replaces exactly it, and the editor's text
// read back is the line with the words replaced. Qt 5 counts the offsets
// of its text in UTF-16 code units where the bus counts characters, and
// cuts or pads an inserted text to the length it is given in them.
TEST(AccessibilityWriteQt, TheSelectionAfterAnEmojiIsReplacedByTheDictatedTextAndNothingElse) {
  // The toolkit's count is the same whatever draws its windows; it is
  // shown on X11.
  if (!desktop().waylandDisplay().empty()) GTEST_SKIP() << "the Qt editor is started on an X11 session";
  const auto tree = AtspiAccessibilityTree::connect({}, programsPatience);
  ASSERT_TRUE(tree) << "the accessibility bus";
  const std::string line = lineWithEmoji;
  const VelunorPlatform::testing::TemporaryFolder folder;
  writeLine(folder, line);
  auto editor = openQtEditor(*tree, folder.path() / "line.txt", static_cast<std::int64_t>(units(line).size()));
  ASSERT_TRUE(editor) << editor.error();
  const Element element = editor->text;
  EXPECT_EQ(tree->role(element), ElementRole::textArea);

  // "old words" is units 8 to 17 (one emoji before it).
  VelunorAgent::Linux::AtspiSelectionMover mover(tree);
  ASSERT_TRUE(mover.select(UTF16Span{8, 17}, element));
  ASSERT_TRUE(runUntil([&] { return tree->selectedUTF16Range(element) == UTF16Span{8, 17}; }));
  // What the editor itself says is selected, in its own count.
  AtspiText* text = atspi_accessible_get_text_iface(VelunorAgent::Linux::atspiAccessible(element));
  ASSERT_NE(text, nullptr);
  AtspiRange* range = atspi_text_get_selection(text, 0, nullptr);
  ASSERT_NE(range, nullptr);
  gchar* selected = atspi_text_get_text(text, range->start_offset, range->end_offset, nullptr);
  g_free(range);
  g_object_unref(text);
  EXPECT_STREQ(selected, "old words");
  g_free(selected);

  VelunorPlatform::MainQueue queue;
  queue.poll();
  DesktopWorkspace workspace;
  const auto capture = trustingCapture(tree, workspace, queue);
  const auto captured = capture->capture();
  ASSERT_TRUE(captured) << static_cast<int>(captured.error());
  EXPECT_TRUE(captured->facts.operations.replaceSelection);

  AtspiAccessibilityWriter writer(tree);
  const std::string dictated = "new \xE2\x9C\x93 text \xF0\x9F\x8E\x89";
  ASSERT_TRUE(writer.replaceSelectedText(element, dictated, {}, permit()));
  const std::string expected = "caf\xC3\xA9 \xF0\x9F\x99\x82 " + dictated + " \xF0\x9F\x91\x8D end";
  const auto written = static_cast<std::int64_t>(units(dictated).size());
  EXPECT_TRUE(
      runUntil([&] { return tree->characterCount(element) == static_cast<std::int64_t>(units(expected).size()); }));
  EXPECT_EQ(tree->text(element, UTF16Span{0, static_cast<std::int64_t>(units(expected).size())}), units(expected));
  EXPECT_EQ(tree->selectedUTF16Range(element), (UTF16Span{8 + written, 8 + written}));
  editor->process->stop(testing::deadlineIn(testing::TestEditor::answerLimit));
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
