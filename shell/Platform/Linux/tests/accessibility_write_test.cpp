// The agent's accessibility tree and direct write over the accessibility
// bus, against the test editor of the shared desktop.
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
#include <chrono>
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
#include "bus_peer.hpp"
#include "desktop.hpp"
#include "dictation_road.hpp"
#include "qt_editor.hpp"
#include "accessibility_write_support.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

// Runs the work as one turn of the main loop runs a piece of its work: from
// a source it dispatches.
void inOneTurn(const std::function<void()>& work) {
  struct Turn {
    const std::function<void()>* work;
    bool ran = false;
  } turn{&work};
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto& running = *static_cast<Turn*>(data);
        (*running.work)();
        running.ran = true;
        return G_SOURCE_REMOVE;
      },
      &turn, nullptr);
  while (!turn.ran) g_main_context_iteration(nullptr, TRUE);
}

// The toolkits' accessibility switch, set as another program sets it.
void setAccessibilitySwitch(bool on) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(bus, nullptr);
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
      g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(on ? TRUE : FALSE)), nullptr,
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
  g_object_unref(bus);
}

class AccessibilityWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_ = AtspiAccessibilityTree::connect({}, programsPatience);
    ASSERT_TRUE(tree_) << "the accessibility bus";
    auto editor = TestEditor::launch(desktop());
    ASSERT_TRUE(editor) << editor.error();
    editor_ = std::move(*editor);
    ASSERT_TRUE(editor_->activate());
  }
  void TearDown() override {
    if (editor_) {
      EXPECT_EQ(editor_->quit().value_or(-1), 0);
    }
  }

  // Focuses the field in the editor and waits until the desktop reports it
  // focused; answers its element.
  Element focus(EditorField field) {
    EXPECT_TRUE(editor_->focus(field));
    Element found;
    const bool focused = runUntil([&] {
      auto application = tree_->focusedApplication();
      if (!application || tree_->pid(*application).value_or(0) != editor_->pid()) return false;
      auto element = tree_->focusedElement(*application);
      if (!element) return false;
      const auto role = tree_->role(*element);
      const bool wanted =
          field == EditorField::text
              ? role == ElementRole::textArea
              : role == ElementRole::textField && tree_->isSecure(*element) == (field == EditorField::password);
      if (wanted) found = *element;
      return wanted;
    });
    EXPECT_TRUE(focused) << "the field was never reported focused";
    // The test's own reads of the field wait for the editor's answer as
    // long as it takes on a busy machine (the product's budget for an
    // answer is its capture's, which sets its own on what it captures);
    // a test of that budget sets a shorter one.
    if (found)
      tree_->setTimeout(found, static_cast<float>(std::chrono::duration<double>(TestEditor::answerLimit).count()));
    return found;
  }

  Element labelElement() {
    const auto application = tree_->application(editor_->pid());
    if (!application) return {};
    // Its name is its text.
    return VelunorAgent::Linux::atspiElement(
        findAccessible(VelunorAgent::Linux::atspiAccessible(application), ATSPI_ROLE_LABEL, "Status: ready"),
        programsPatience);
  }

  std::shared_ptr<AtspiAccessibilityTree> tree_;
  std::unique_ptr<TestEditor> editor_;
};

// A dictated text written at a selection in the middle of a line with
// emoji lands where the selection was, the caret after it, and both the
// tree (in UTF-16 units) and the editor's own protocol (in characters) read
// the same text back.
TEST_F(AccessibilityWrite, TheFocusedTextViewIsCapturedAndAWriteAtItsSelectionReadsBack) {
  const std::string line = "caf\xC3\xA9 \xF0\x9F\x99\x82 old words \xF0\x9F\x91\x8D end";
  ASSERT_TRUE(editor_->set(EditorField::text, line));
  const auto element = focus(EditorField::text);
  ASSERT_TRUE(element);
  // "old words" is characters 7 to 16: units 8 to 17 (one emoji before it).
  ASSERT_TRUE(editor_->select(EditorField::text, 7, 16));
  ASSERT_TRUE(runUntil([&] { return tree_->selectedUTF16Range(element) == UTF16Span{8, 17}; }));

  const auto application = tree_->focusedApplication();
  ASSERT_TRUE(application);
  EXPECT_EQ(tree_->pid(*application), editor_->pid());
  EXPECT_EQ(tree_->applicationId(element), "linux.velunor-test-editor");
  EXPECT_EQ(tree_->applicationName(*application), "velunor-test-editor");
  const auto window = tree_->focusedWindow(*application);
  ASSERT_TRUE(window);
  EXPECT_EQ(tree_->role(*window), ElementRole::window);
  EXPECT_EQ(tree_->role(element), ElementRole::textArea);
  EXPECT_EQ(tree_->subrole(element), ElementSubrole::none);
  EXPECT_EQ(tree_->isEnabled(element), true);
  EXPECT_EQ(tree_->isSettable(VelunorAgent::ElementAttribute::selectedText, element), true);
  const auto whole = units(line);
  EXPECT_EQ(tree_->characterCount(element), static_cast<std::int64_t>(whole.size()));
  EXPECT_EQ(tree_->text(element, UTF16Span{0, static_cast<std::int64_t>(whole.size())}), whole);
  EXPECT_EQ(tree_->text(element, UTF16Span{8, 17}), u"old words");
  // Half of the emoji's pair cannot be read past the text's end.
  EXPECT_FALSE(tree_->text(element, UTF16Span{0, static_cast<std::int64_t>(whole.size()) + 1}));

  AtspiAccessibilityWriter writer(tree_);
  const std::string dictated = "new \xE2\x9C\x93 text \xF0\x9F\x8E\x89";
  ASSERT_TRUE(writer.replaceSelectedText(element, dictated, {}, permit()));
  const std::string expected = "caf\xC3\xA9 \xF0\x9F\x99\x82 " + dictated + " \xF0\x9F\x91\x8D end";
  ASSERT_TRUE(editor_->waitForText(EditorField::text, expected));
  const auto written = static_cast<std::int64_t>(units(dictated).size());
  EXPECT_EQ(tree_->text(element, UTF16Span{8, 8 + written}), units(dictated));
  EXPECT_EQ(tree_->selectedUTF16Range(element), (UTF16Span{8 + written, 8 + written}));
  const auto reported = editor_->read(EditorField::text);
  ASSERT_TRUE(reported) << reported.error();
  const long after = 7 + static_cast<long>(VelunorAgent::characterLength(units(dictated)));
  EXPECT_EQ(*reported, (EditorFieldState{expected, after, after}));
}

// The password entry is secure: the tree reads nothing of it and the
// writer never writes it; the label has text but is not editable, so its
// write answers what routes a dictation to the paste.
TEST_F(AccessibilityWrite, ThePasswordIsRefusedUnreadAndTheLabelGoesToThePaste) {
  ASSERT_TRUE(editor_->set(EditorField::password, "hunter2"));
  const auto password = focus(EditorField::password);
  ASSERT_TRUE(password);
  EXPECT_EQ(tree_->isSecure(password), true);
  EXPECT_EQ(tree_->subrole(password), ElementSubrole::secureTextField);
  EXPECT_EQ(tree_->text(password, UTF16Span{0, 1}), std::unexpected(ElementReadFailure::attributeUnsupported));
  EXPECT_EQ(tree_->characterCount(password), std::unexpected(ElementReadFailure::attributeUnsupported));
  EXPECT_EQ(tree_->selectedUTF16Range(password), std::unexpected(ElementReadFailure::attributeUnsupported));
  EXPECT_FALSE(tree_->attributeNames(password)
                   .value_or(std::set<VelunorAgent::ElementAttribute>{})
                   .contains(VelunorAgent::ElementAttribute::value));
  EXPECT_EQ(tree_->isSettable(VelunorAgent::ElementAttribute::selectedText, password), false);
  AtspiAccessibilityWriter writer(tree_);
  EXPECT_EQ(writer.replaceSelectedText(password, "leak", {}, permit()),
            std::unexpected(ElementWriteFailure::illegalArgument));
  EXPECT_EQ(editor_->read(EditorField::password).value_or(EditorFieldState{}).text, "hunter2");

  ASSERT_TRUE(editor_->set(EditorField::label, "Status: ready"));
  const auto label = labelElement();
  ASSERT_TRUE(label);
  EXPECT_EQ(tree_->isSecure(label), false);
  EXPECT_EQ(tree_->isSettable(VelunorAgent::ElementAttribute::selectedText, label), false);
  const auto refused = writer.replaceSelectedText(label, "dictated", {}, permit());
  EXPECT_EQ(refused, std::unexpected(ElementWriteFailure::attributeUnsupported));
  EXPECT_EQ(VelunorAgent::writeOutcomeOf(refused), VelunorCore::WriteOutcome::attributeUnsupported);
  EXPECT_EQ(editor_->read(EditorField::label).value_or(EditorFieldState{}).text, "Status: ready");
}

// Within one turn of the main loop, as a dictation's checks, write and
// read-back run, each field's role and secure verdict are asked of the bus
// once and kept for that field alone, while its text is read afresh at
// every read: the read-back after a write in the same turn reads what was
// written.
TEST_F(AccessibilityWrite, WithinOneTurnEachFieldKeepsItsOwnVerdictAndItsTextIsReadAfresh) {
  ASSERT_TRUE(editor_->set(EditorField::password, "hunter2"));
  ASSERT_TRUE(editor_->set(EditorField::text, "before"));
  const auto password = focus(EditorField::password);
  ASSERT_TRUE(password);
  const auto text = focus(EditorField::text);
  ASSERT_TRUE(text);
  ASSERT_TRUE(editor_->select(EditorField::text, 6, 6));
  ASSERT_TRUE(runUntil([&] { return tree_->selectedUTF16Range(text) == UTF16Span{6, 6}; }));
  AtspiAccessibilityWriter writer(tree_);
  inOneTurn([&] {
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      EXPECT_EQ(tree_->isSecure(password), true);
      EXPECT_EQ(tree_->role(password), ElementRole::textField);
      EXPECT_EQ(tree_->characterCount(password), std::unexpected(ElementReadFailure::attributeUnsupported));
      EXPECT_EQ(tree_->isSecure(text), false);
      EXPECT_EQ(tree_->role(text), ElementRole::textArea);
      EXPECT_EQ(tree_->subrole(text), ElementSubrole::none);
    }
    EXPECT_EQ(tree_->text(text, UTF16Span{0, 6}), u"before");
    EXPECT_EQ(writer.replaceSelectedText(password, "leak", {}, permit()),
              std::unexpected(ElementWriteFailure::illegalArgument));
    ASSERT_TRUE(writer.replaceSelectedText(text, " after", {}, permit()));
    EXPECT_EQ(tree_->characterCount(text), 12);
    EXPECT_EQ(tree_->text(text, UTF16Span{0, 12}), u"before after");
    EXPECT_EQ(tree_->selectedUTF16Range(text), (UTF16Span{12, 12}));
  });
  EXPECT_EQ(editor_->read(EditorField::password).value_or(EditorFieldState{}).text, "hunter2");
  EXPECT_EQ(editor_->read(EditorField::text).value_or(EditorFieldState{}).text, "before after");
}

// The observation of the captured field tells of focus moving to another
// field of the same application (what the check before a write acts on),
// and of the field's text changing.
TEST_F(AccessibilityWrite, TheObservedFieldTellsOfFocusMovingAwayAndOfItsTextChanging) {
  const auto element = focus(EditorField::text);
  ASSERT_TRUE(element);
  const auto application = tree_->focusedApplication();
  ASSERT_TRUE(application);
  std::vector<VelunorAgent::FocusSignal> signals;
  auto observation = tree_->observe(*application, element, editor_->pid(),
                                    [&](VelunorAgent::FocusSignal signal) { signals.push_back(signal); });
  ASSERT_TRUE(observation);
  ASSERT_TRUE(editor_->set(EditorField::text, "typed elsewhere"));
  ASSERT_TRUE(runUntil([&] { return std::ranges::count(signals, VelunorAgent::FocusSignal::valueChanged) > 0; }));
  ASSERT_TRUE(editor_->focus(EditorField::entry));
  ASSERT_TRUE(
      runUntil([&] { return std::ranges::count(signals, VelunorAgent::FocusSignal::focusedElementChanged) > 0; }));
  // The tree's focus moved with it: the captured element is no longer it.
  ASSERT_TRUE(runUntil([&] { return tree_->focusedElement(*application).value_or(Element{}) != element; }));
  (*observation)->stop();
  const auto seen = signals.size();
  ASSERT_TRUE(editor_->set(EditorField::text, "after the stop"));
  ASSERT_TRUE(editor_->waitForText(EditorField::text, "after the stop"));
  EXPECT_EQ(signals.size(), seen);
}

// The editor that had the focus ends and one just started takes it, and a
// hold comes before the desktop's reports of either reach the tree (nothing
// here runs the main context, where they arrive): the ended editor's element
// is focused no more, the new editor is found though the library's list of
// applications has not heard of it, and its own tree tells which of its
// fields is focused.
TEST_F(AccessibilityWrite, AFocusLeftByAnEndedApplicationIsForgottenAndTheNewApplicationsTreeIsAsked) {
  ASSERT_TRUE(focus(EditorField::text));
  auto next = TestEditor::launch(desktop());
  ASSERT_TRUE(next) << next.error();
  ASSERT_TRUE((*next)->activate());
  ASSERT_TRUE((*next)->focus(EditorField::text));
  ASSERT_EQ(editor_->quit().value_or(-1), 0);
  editor_.reset();

  EXPECT_EQ(tree_->focusedApplication(), std::unexpected(ElementReadFailure::noValue));
  const auto application = tree_->application((*next)->pid());
  ASSERT_TRUE(application);
  EXPECT_EQ(tree_->pid(application), (*next)->pid());
  // The toolkit tells its tree of the focus once it has moved it: each
  // reading asks the editor again.
  VelunorAgent::ElementRead<Element> field = std::unexpected(ElementReadFailure::noValue);
  const auto deadline = testing::deadlineIn(std::chrono::seconds(30));
  while (!field && testing::millisecondsUntil(deadline) > 0) field = tree_->focusedElement(application);
  ASSERT_TRUE(field);
  EXPECT_EQ(tree_->role(*field), ElementRole::textArea);
  EXPECT_EQ((*next)->quit().value_or(-1), 0);
}

// A window that is not on the accessibility bus has the focus once an
// accessible application has ended (a terminal after an editor): its
// process is no application of the bus, found without the lookup walking
// what the library keeps of every application, which may loop (here one
// whose children name the desktop, as they came to in sessions where an
// application had ended), and an editor that starts later is found.
TEST_F(AccessibilityWrite, AProcessNotOnTheBusIsNoApplicationOnceAnAccessibleOneHasEnded) {
  const auto element = focus(EditorField::text);
  ASSERT_TRUE(element);
  ASSERT_TRUE(tree_->focusedWindow(*tree_->focusedApplication()));
  const pid_t ended = editor_->pid();
  ASSERT_EQ(editor_->quit().value_or(-1), 0);
  editor_.reset();
  // The desktop's reports of its end have reached the tree.
  ASSERT_TRUE(runUntil([&] { return !tree_->application(ended); }));
  // The X server has windows and is on no bus.
  const pid_t server = desktop().processGroups().front();
  for (int asked = 0; asked < 3; ++asked) EXPECT_FALSE(tree_->application(server));
  EXPECT_EQ(tree_->focusedApplication(), std::unexpected(ElementReadFailure::noValue));

  auto next = TestEditor::launch(desktop());
  ASSERT_TRUE(next) << next.error();
  Element application;
  ASSERT_TRUE(runUntil([&] { return static_cast<bool>(application = tree_->application((*next)->pid())); }));
  EXPECT_EQ(tree_->pid(application), (*next)->pid());

  AtspiAccessible* const root = VelunorAgent::Linux::atspiAccessible(application);
  AtspiAccessible* const desktopObject = atspi_get_desktop(0);
  ASSERT_NE(desktopObject, nullptr);
  for (auto* kept : {root, desktopObject})
    if (kept->children == nullptr) kept->children = g_ptr_array_new_with_free_func(g_object_unref);
  bool listed = false;
  for (guint i = 0; i < desktopObject->children->len; ++i)
    listed = listed || g_ptr_array_index(desktopObject->children, i) == root;
  if (!listed) g_ptr_array_add(desktopObject->children, g_object_ref(root));
  g_ptr_array_add(root->children, g_object_ref(desktopObject));
  EXPECT_FALSE(tree_->application(server));
  EXPECT_EQ(tree_->pid(tree_->application((*next)->pid())), (*next)->pid());
  g_ptr_array_remove(root->children, desktopObject);
  if (!listed) g_ptr_array_remove(desktopObject->children, root);
  g_object_unref(desktopObject);
  EXPECT_EQ((*next)->quit().value_or(-1), 0);
}

// An application that stops answering fails each call within its
// messaging time-out instead of holding the thread; once it runs again
// the same element answers.
TEST_F(AccessibilityWrite, AStoppedApplicationTimesOutAndAnswersAgainOnceItRuns) {
  ASSERT_TRUE(editor_->set(EditorField::text, "frozen"));
  const auto element = withOwnTimeOuts(focus(EditorField::text));
  ASSERT_TRUE(element);
  tree_->setTimeout(element, 0.1f);
  ASSERT_EQ(::kill(editor_->pid(), SIGSTOP), 0);
  // Once it has stopped (the editor is this process's child).
  siginfo_t stopped{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(editor_->pid()), &stopped, WSTOPPED | WNOWAIT), 0);
  const auto read = tree_->text(element, UTF16Span{0, 6});
  // Whether it hides its text is not answered either: the field is not
  // taken for a secure one.
  const auto secure = tree_->isSecure(element);
  const auto subrole = tree_->subrole(element);
  AtspiAccessibilityWriter writer(tree_);
  const auto written = writer.replaceSelectedText(element, "never", {}, permit());
  ASSERT_EQ(::kill(editor_->pid(), SIGCONT), 0);
  EXPECT_EQ(read, std::unexpected(ElementReadFailure::cannotComplete));
  EXPECT_EQ(secure, std::unexpected(ElementReadFailure::cannotComplete));
  EXPECT_EQ(subrole, std::unexpected(ElementReadFailure::cannotComplete));
  EXPECT_EQ(written, std::unexpected(ElementWriteFailure::cannotComplete));
  ASSERT_TRUE(runUntil([&] { return tree_->text(element, UTF16Span{0, 6}) == std::u16string(u"frozen"); }));
}

// Trust is the toolkits' accessibility switch on a bus that answers; the
// prompt turns the switch on.
TEST(AccessibilityTrust, IsTheToolkitsSwitchAndThePromptTurnsItOn) {
  setAccessibilitySwitch(false);
  EXPECT_FALSE(VelunorAgent::Linux::isAccessibilityTrusted(false, programsPatience));
  EXPECT_FALSE(VelunorAgent::Linux::isAccessibilityTrusted(false, programsPatience)) << "asking does not turn it on";
  EXPECT_TRUE(VelunorAgent::Linux::isAccessibilityTrusted(true, programsPatience));
  EXPECT_TRUE(VelunorAgent::Linux::isAccessibilityTrusted(false, programsPatience));
}

// A launcher too busy to answer within its time-out (stopped here) has
// not said no: its last answer stands, trusted or not, and what it says
// once it answers counts again.
TEST(AccessibilityTrust, ALauncherThatAnswersLateLeavesItsLastAnswer) {
  const auto launcher = sessionNameOwner("org.a11y.Bus");
  ASSERT_TRUE(launcher);
  // A tenth of a second for each call, whatever the launcher's own limit.
  const VelunorAgent::Linux::BusPatience impatient{0.05f};
  const auto askedStopped = [&] {
    struct Stopped {
      pid_t pid;
      ~Stopped() { ::kill(pid, SIGCONT); }
    } stopped{*launcher};
    ::kill(*launcher, SIGSTOP);
    return VelunorAgent::Linux::isAccessibilityTrusted(false, impatient);
  };
  ASSERT_TRUE(VelunorAgent::Linux::isAccessibilityTrusted(true, programsPatience));
  EXPECT_TRUE(askedStopped());
  setAccessibilitySwitch(false);
  EXPECT_FALSE(VelunorAgent::Linux::isAccessibilityTrusted(false, programsPatience));
  EXPECT_FALSE(askedStopped());
  EXPECT_TRUE(VelunorAgent::Linux::isAccessibilityTrusted(true, programsPatience));
}

// Within one turn of the main loop the switch is asked once: turned off in
// the middle of a turn, it is seen off from the next turn on. A prompt
// always asks, and what it found holds for the rest of its turn.
TEST(AccessibilityTrust, IsAskedOnceATurnOfTheLoopAndAPromptAlwaysAsks) {
  ASSERT_TRUE(VelunorAgent::Linux::isAccessibilityTrusted(true, programsPatience));
  std::optional<bool> before, within, next, prompted, afterPrompt;
  inOneTurn([&] {
    before = VelunorAgent::Linux::isAccessibilityTrusted(false, programsPatience);
    setAccessibilitySwitch(false);
    within = VelunorAgent::Linux::isAccessibilityTrusted(false, programsPatience);
  });
  inOneTurn([&] {
    next = VelunorAgent::Linux::isAccessibilityTrusted(false, programsPatience);
    prompted = VelunorAgent::Linux::isAccessibilityTrusted(true, programsPatience);
    afterPrompt = VelunorAgent::Linux::isAccessibilityTrusted(false, programsPatience);
  });
  // The switch is on again whatever failed above.
  EXPECT_TRUE(VelunorAgent::Linux::isAccessibilityTrusted(true, programsPatience));
  EXPECT_EQ(before, true);
  EXPECT_EQ(within, true) << "the turn's answer holds";
  EXPECT_EQ(next, false) << "the next turn asks again";
  EXPECT_EQ(prompted, true);
  EXPECT_EQ(afterPrompt, true) << "the prompt's answer holds for its turn";
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests

namespace VelunorPlatform::Linux::tests {
namespace {

// The check before a write, on the real desktop: the field captured is the
// same until the user moves to another field of the same application, then
// a different element, and the capture made there is the same again.
TEST_F(AccessibilityWrite, TheCheckBeforeAWriteSeesTheFocusMoveToAnotherField) {
  ASSERT_TRUE(focus(EditorField::text));
  VelunorPlatform::MainQueue queue;
  // This thread is the queue's main thread from its first pass on.
  queue.poll();
  DesktopWorkspace workspace;
  const auto capture = trustingCapture(tree_, workspace, queue);
  const auto captured = capture->capture();
  ASSERT_TRUE(captured) << static_cast<int>(captured.error());
  EXPECT_EQ(captured->facts.bundleId, "linux.velunor-test-editor");
  EXPECT_EQ(capture->compare(*captured), VelunorAgent::TargetComparison{VelunorAgent::TargetComparison::same{}});

  ASSERT_TRUE(editor_->focus(EditorField::entry));
  const VelunorAgent::TargetComparison moved{
      VelunorAgent::TargetComparison::changed{VelunorCore::TargetChange::differentElement}};
  // The editor moves its focus in its own time; the desktop tells of it.
  EXPECT_TRUE(runUntil([&] { return capture->compare(*captured) == moved; }));
  const auto there = capture->capture();
  ASSERT_TRUE(there);
  EXPECT_EQ(capture->compare(*there), VelunorAgent::TargetComparison{VelunorAgent::TargetComparison::same{}});
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests

namespace VelunorPlatform::Linux::tests {
namespace {

// The editor stopped (SIGSTOP) for as long as this lives, then running
// again.
class Stopped {
 public:
  explicit Stopped(pid_t pid) : pid_(pid) {
    siginfo_t info{};
    // Once the kernel has stopped it (the editor is this process's child).
    stopped_ = ::kill(pid, SIGSTOP) == 0 && ::waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WNOWAIT) == 0;
  }
  ~Stopped() { ::kill(pid_, SIGCONT); }
  Stopped(const Stopped&) = delete;
  Stopped& operator=(const Stopped&) = delete;
  explicit operator bool() const noexcept { return stopped_; }

 private:
  pid_t pid_;
  bool stopped_ = false;
};

// A dictation into an editor that stops answering ends at the messaging
// time-out of its calls into it (how long that takes is the benchmark's
// to show, not a test's), nothing written and the shell's
// thread free again: stopped as the hold begins, the admission refuses
// the field as unresponsive; stopped between the hold and the write, the
// check before the write finds it unresponsive and the write fails as a
// target no longer available. Once the editor runs again it holds its
// text as it was.
TEST_F(AccessibilityWrite, ADictationIntoAnEditorThatStopsAnsweringEndsAtTheTimeOutOfItsFirstCall) {
  VelunorPlatform::MainQueue queue;
  // This thread is the queue's main thread from its first pass on.
  queue.poll();
  // Its calls into the editor wait their own time-outs, as the
  // application's do.
  DictationRoad road(queue, nullptr, VelunorAgent::Linux::BusPatience{});
  ASSERT_TRUE(road.backends) << road.backends.error();
  ASSERT_TRUE(road.pasteboard) << "the clipboard";
  const std::string line = "Notes \xF0\x9F\x93\x9D for today";
  ASSERT_TRUE(editor_->set(EditorField::text, line));
  const auto element = focus(EditorField::text);
  ASSERT_TRUE(element);
  // The caret after the emoji: character 7, unit 8.
  ASSERT_TRUE(editor_->select(EditorField::text, 7, 7));
  ASSERT_TRUE(runUntil([&] { return tree_->selectedUTF16Range(element) == UTF16Span{8, 8}; }));
  ASSERT_TRUE(runUntil([&] {
    auto application = road.backends->tree->focusedApplication();
    return application && road.backends->tree->pid(*application).value_or(0) == editor_->pid();
  })) << "the road's tree was told of the focus";
  const auto clipboard = road.pasteboard->lastOwnerChange();

  {
    SCOPED_TRACE("stopped as the hold begins");
    const Stopped stopped(editor_->pid());
    ASSERT_TRUE(stopped);
    const auto admission = road.detection->admit();
    const auto* refused = std::get_if<VelunorAgent::TargetAdmission::refused>(&admission.value);
    ASSERT_NE(refused, nullptr) << "the stopped editor's field was admitted";
    EXPECT_EQ(refused->refusal.cause, unansweredRefusal());
  }

  {
    SCOPED_TRACE("stopped between the hold and the write");
    // The running editor's field, admitted and read once the editor
    // answers within the capture's budget, as a busy machine lets it.
    std::optional<VelunorAgent::TargetAdmission> admission;
    std::optional<VelunorAgent::CapturedContext> context;
    const auto read = [&] {
      admission = road.admitOnceAnswering();
      const auto* cleared = std::get_if<VelunorAgent::TargetAdmission::cleared>(&admission->value);
      if (cleared == nullptr) return false;
      context = road.contexts->capture(cleared->target, VelunorAgent::RequestedOperation::insert,
                                       VelunorCore::ContextReach::full);
      return std::holds_alternative<VelunorAgent::ContextAnchor::caret>(context->anchor.value);
    };
    ASSERT_TRUE(runUntil(read)) << "the running editor's field was refused: " << refusalOf(*admission);
    const auto* cleared = std::get_if<VelunorAgent::TargetAdmission::cleared>(&admission->value);
    const auto action = insertion(cleared->target, {8, 8}, "never written ");
    const Stopped stopped(editor_->pid());
    ASSERT_TRUE(stopped);
    const auto execution = road.write(action, cleared->target, VelunorAgent::revalidationSnapshot(*context));
    EXPECT_EQ(execution,
              (VelunorCore::ActionExecution{
                  VelunorCore::ActionExecution::reported{VelunorCore::ActionReport{VelunorCore::ActionReport::failed{
                      action.anchor.actionId, std::nullopt, VelunorCore::ActionFailureReason::targetUnavailable}}}}));
  }

  EXPECT_EQ(road.pasteboard->lastOwnerChange(), clipboard) << "nothing was pasted in place of the write";
  const auto reported = editor_->read(EditorField::text);
  ASSERT_TRUE(reported) << reported.error();
  EXPECT_EQ(*reported, (EditorFieldState{line, 7, 7}));
}

// A field that shows the accessibility bus no text of its own (the
// editor's paste-only field, as a terminal's is) is the dictation's target
// by its window while the person lets the clipboard be used, and the road
// pastes the dictated text into it, on X11 and on Wayland alike: a Wayland
// compositor counts no presses for a client, so there the window alone
// checks the target.
TEST_F(AccessibilityWrite, AFieldThatTakesOnlyAPasteIsTheTargetByItsWindowAndTheTextIsPastedThere) {
  VelunorPlatform::MainQueue queue;
  queue.poll();
  DictationRoad road(queue, clipboardAllowed());
  ASSERT_TRUE(road.backends) << road.backends.error();
  ASSERT_TRUE(road.pasteboard) << "the clipboard";
  // KDE's portal answers its remote desktop's start in its own time.
  ASSERT_TRUE(runUntil([&] {
    return road.backends->keyboardPaste->availability() == VelunorAgent::KeyboardPasteAvailability::available;
  })) << "the session has no paste keystroke";
  ASSERT_TRUE(editor_->set(EditorField::pasteOnly, ""));
  ASSERT_TRUE(editor_->focus(EditorField::pasteOnly));
  ASSERT_TRUE(runUntil([&] {
    auto application = road.backends->tree->focusedApplication();
    if (!application || road.backends->tree->pid(*application).value_or(0) != editor_->pid()) return false;
    return road.backends->tree->focusedWindow(*application).has_value();
  })) << "the editor's window was never reported focused";

  const auto admission = road.admitOnceAnswering();
  const auto* cleared = std::get_if<VelunorAgent::TargetAdmission::cleared>(&admission.value);
  ASSERT_NE(cleared, nullptr) << "the paste-only field was refused: " << refusalOf(admission);
  EXPECT_EQ(cleared->target.target.facts.insertion, VelunorCore::InsertionRoute::pasteOnly);
  const auto context = road.contexts->capture(cleared->target, VelunorAgent::RequestedOperation::insert,
                                              VelunorCore::ContextReach::full);
  ASSERT_TRUE(std::holds_alternative<VelunorAgent::ContextAnchor::focusedWindow>(context.anchor.value));
  const auto action = insertion(cleared->target, {0, 0}, "dictated words");
  const auto execution = road.write(action, cleared->target, VelunorAgent::revalidationSnapshot(context));
  const auto* reported = std::get_if<VelunorCore::ActionExecution::reported>(&execution.value);
  ASSERT_NE(reported, nullptr) << "the paste was not made";
  EXPECT_FALSE(std::holds_alternative<VelunorCore::ActionReport::failed>(reported->result.value))
      << "the paste " << reportOf(execution);
  EXPECT_TRUE(editor_->waitForText(EditorField::pasteOnly, "dictated words")) << "the paste " << reportOf(execution);
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
