// A dictation into a field that takes text only by paste, through the
// clipboard fallback, on the X11 desktop: the user's clipboard saved within
// the budget, the dictated text put on it, the paste keystroke into the
// editor's paste-only field (it offers no editable text), and the user's
// clipboard put back, against another program that copies; and into a
// terminal of the distribution, which is on no accessibility bus at all.
#include <gtest/gtest.h>
// clang-format off
#include <X11/keysym.h>
// clang-format on
#include <fcntl.h>
#include <glib-unix.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "VelunorAgent/Accessibility/target_handles.hpp"
#include "VelunorAgent/Execution/automatic_paste_menu.hpp"
#include "VelunorAgent/Execution/menuless_paste_menu.hpp"
#include "VelunorAgent/Execution/clipboard_fallback_executor.hpp"
#include "VelunorAgent/Execution/mutation_gate.hpp"
#include "VelunorAgent/Execution/system_pasteboard.hpp"
#include "VelunorAgent/Linux/common/Accessibility/atspi_accessibility_tree.hpp"
#include "VelunorAgent/Linux/x11/Execution/xtest_keyboard_paste.hpp"
#include "VelunorAgent/Linux/common/Microphone/pulse_server.hpp"
#include "VelunorAgent/Linux/x11/System/x11_desktop_backends.hpp"
#include "VelunorAgent/TargetCapture/accessibility_target_capture.hpp"
#include "VelunorAgent/Workspace/application_activations.hpp"
#include "VelunorAgent/Workspace/running_applications.hpp"
#include "VelunorPlatform/Linux/testing/clipboard_answers.hpp"
#include "VelunorPlatform/Linux/x11/Pasteboard/x11_pasteboard.hpp"
#include "VelunorPlatform/Linux/common/Workspace/desktop_workspace.hpp"
#include "VelunorPlatform/Linux/testing/child_process.hpp"
#include "VelunorPlatform/Linux/testing/session_user.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"
#include "clipboard_client.hpp"
#include "paste_fallback_fixture.hpp"
#include "run_awaitable.hpp"
#include "x11_test_client.hpp"

namespace VelunorAgent::Linux::tests {
namespace {

using VelunorPlatform::Linux::X11Pasteboard;
using VelunorPlatform::Linux::testing::clearAnswer;
using VelunorPlatform::Linux::tests::ClipboardClient;
using VelunorPlatform::Linux::tests::ClipboardTargets;

// The fixture on the X server's CLIPBOARD selection and its XTest paste
// keystroke, with another program of the session that copies.
class X11PasteFallback : public PasteFallbackFixture {
 protected:
  void SetUp() override {
    // The toolkit's owner answers in its own time on a loaded machine: the
    // limit here is a failure limit only.
    start(X11Pasteboard::connect(desktop().display(), TestEditor::answerLimit),
          std::make_unique<XTestKeyboardPaste>(desktop().display(),
                                               [](std::int32_t) { return std::string("velunor-test-editor"); }));
  }

  ClipboardClient user_{desktop().display()};
};

const ClipboardTargets usersClipboard{
    {"UTF8_STRING", bytesOfText("the user's words")},
    {"image/png", pictureBytes(0)},
    {"text/uri-list", bytesOfText("file:///home/user/picture.png\r\n")},
    {"x-special/gnome-copied-files", bytesOfText("copy\nfile:///home/user/picture.png")},
};

// While the paste waits, the clipboard offers the dictated text as the
// desktop's text targets with the history tools' hint beside it and
// nothing else; then the user's targets come back byte for byte: the saved
// bytes are the pasteboard's own, so the restore needs no owner.
TEST_F(X11PasteFallback, TheTextLandsAndTheClipboardComesBackWholeThoughItsOwnerExited) {
  ASSERT_TRUE(user_.copy(usersClipboard));
  std::optional<ClipboardTargets> during;
  const auto round = dictate("dictated words", [&] {
    during = user_.read();
    user_.exit();
  });
  ASSERT_EQ(restoreOf(round), RestoreOutcome::restored) << round.failure;
  EXPECT_TRUE(round.outcome->pasteAccepted);
  EXPECT_EQ(during, (ClipboardTargets{{"UTF8_STRING", bytesOfText("dictated words")},
                                      {"text/plain;charset=utf-8", bytesOfText("dictated words")},
                                      {"x-kde-passwordManagerHint", bytesOfText("secret")}}));
  EXPECT_EQ(user_.read(), usersClipboard);
}

// An owner that takes its time to hand a target over holds the dictation,
// not the main loop: what was posted to the loop once the owner was asked
// runs before the owner answers (here it is what lets the owner answer),
// and the dictation goes on to land and put everything back.
TEST_F(X11PasteFallback, TheMainLoopRunsOnWhileTheOwnerTakesItsTimeToAnswer) {
  bool ranMeanwhile = false;
  user_.holdBack("image/png", [&] {
    queue_.post([&] {
      ranMeanwhile = true;
      user_.answerHeld();
    });
  });
  ASSERT_TRUE(user_.copy(usersClipboard));
  const auto round = dictate("dictated words");
  EXPECT_TRUE(ranMeanwhile);
  ASSERT_EQ(restoreOf(round), RestoreOutcome::restored) << round.failure;
  EXPECT_EQ(user_.read(), usersClipboard);
}

// A copy the toolkit made, with its own text targets (some of them
// answered in another target's type), comes back as the toolkit offered it.
TEST_F(X11PasteFallback, AToolkitsCopyComesBackAsItWasOffered) {
  // Nobody owns the clipboard until the editor copies.
  clearAnswer(*pasteboard_);
  ASSERT_TRUE(editor_->set(EditorField::entry, "copied in the editor"));
  ASSERT_TRUE(editor_->focus(EditorField::entry));
  ASSERT_TRUE(editor_->select(EditorField::entry, 0, 20));
  TestClient keys;
  keys.key(XK_Control_L, true);
  keys.key(XK_c, true);
  keys.key(XK_c, false);
  keys.key(XK_Control_L, false);
  ASSERT_TRUE(editor_->waitForReport("key c control"));
  ASSERT_TRUE(user_.awaitOwner());
  const auto copied = user_.read();
  ASSERT_TRUE(copied);
  const auto types = user_.readTypes();
  const ClipboardTargets::value_type text{"UTF8_STRING", bytesOfText("copied in the editor")};
  EXPECT_NE(std::ranges::find(*copied, text), copied->end());
  ASSERT_TRUE(editor_->focus(EditorField::pasteOnly));
  const auto round = dictate("dictated words");
  ASSERT_EQ(restoreOf(round), RestoreOutcome::restored) << round.failure;
  EXPECT_EQ(user_.read(), copied);
  EXPECT_EQ(user_.readTypes(), types) << "each value in the type the toolkit gave it";
}

TEST_F(X11PasteFallback, ACopyDuringThePastesWaitIsKept) {
  ASSERT_TRUE(user_.copy(usersClipboard));
  const ClipboardTargets newer{{"UTF8_STRING", bytesOfText("copied meanwhile")}};
  const auto round = dictate("dictated words", [&] { ASSERT_TRUE(user_.copy(newer)); });
  ASSERT_EQ(restoreOf(round), RestoreOutcome::skippedNewerCopy) << round.failure;
  EXPECT_EQ(user_.read(), newer);
}

// Too many targets to save: none of their bytes is even read, nothing is
// written, and the user's clipboard stays as it was.
TEST_F(X11PasteFallback, AClipboardOverTheBudgetIsNotTaken) {
  ClipboardTargets many;
  for (int index = 0; index <= 64; ++index)
    many.emplace_back("application/x-part-" + std::to_string(index), bytesOfText("part"));
  ASSERT_TRUE(user_.copy(many));
  const auto round = dictate("never pasted");
  ASSERT_TRUE(round.outcome) << round.failure;
  EXPECT_EQ(round.outcome->path, FallbackPath{FallbackPath::noSnapshot{SnapshotGap::overBudget}});
  EXPECT_EQ(round.outcome->restore, RestoreOutcome::notNeeded);
  EXPECT_TRUE(user_.asked().empty());
  EXPECT_TRUE(user_.owns());
  EXPECT_EQ(user_.read(), many);
  EXPECT_EQ(editor_->read(EditorField::pasteOnly).value_or(EditorFieldState{"unread"}).text, "");

  // Bytes beyond the budget: the reading stops at the first target past it.
  const ClipboardTargets large{{"image/png", std::vector<std::uint8_t>(1024 * 1024 + 1, 0x5a)},
                               {"UTF8_STRING", bytesOfText("caption")}};
  ASSERT_TRUE(user_.copy(large));
  EXPECT_EQ(VelunorCore::testing::run(board_->snapshot({1024 * 1024, 64, 64})),
            PasteboardSnapshotResult{SnapshotGap::overBudget});
  EXPECT_EQ(user_.asked(), std::vector<std::string>{"image/png"});
  EXPECT_TRUE(user_.owns());
  EXPECT_TRUE(std::holds_alternative<PasteboardSnapshot>(
      VelunorCore::testing::run(board_->snapshot({1024 * 1024 + 8, 64, 64}))));
}

TEST_F(X11PasteFallback, TwoHundredDictationsInARowLoseNothing) {
  for (std::size_t index = 0; index < 200; ++index) {
    SCOPED_TRACE(index);
    const ClipboardTargets copied{{"UTF8_STRING", bytesOfText("clip " + std::to_string(index))},
                                  {"image/png", pictureBytes(index)}};
    ASSERT_TRUE(user_.copy(copied));
    // Every tenth owner is gone by the restore.
    const auto round = dictate("dictation " + std::to_string(index), [&] {
      if (index % 10 == 9) user_.exit();
    });
    ASSERT_EQ(restoreOf(round), RestoreOutcome::restored) << round.failure;
    ASSERT_EQ(user_.read(), copied);
  }
}

// A terminal of the distribution, which is on no accessibility bus: how it
// is started with a program in it, and the application it is known as.
struct Terminal {
  std::string name;
  std::string program;
  // The option that gives its window a title.
  std::string titleOption;
  std::string bundleId;
};

std::ostream& operator<<(std::ostream& out, const Terminal& terminal) { return out << terminal.name; }

// st pastes the clipboard with Ctrl+Shift+V; xterm binds no key to the
// clipboard and pastes the primary selection with Shift+Insert.
const Terminal st{"st", "/usr/bin/st", "-t", "linux.st"};
const Terminal xterm{"xterm", "/usr/bin/xterm", "-T", "linux.xterm"};

// The terminal, running a program of the tests that reports on a named
// pipe every byte the terminal gives it as typed input; and the
// application's own X11 backends and capture (the user consents to the
// paste unless a test says otherwise), made before the terminal starts.
class TerminalPaste : public ::testing::TestWithParam<Terminal> {
 protected:
  static constexpr const char* title = "Velunor terminal";

  void SetUp() override {
    queue_.poll();
    ASSERT_TRUE(backends_) << backends_.error();
    ASSERT_TRUE(pasteboard_) << "the clipboard";
    AccessibilityTargetCapture::Parts parts;
    parts.trust = std::make_shared<Trusted>();
    parts.tree = backends_->tree;
    parts.apps = std::make_shared<WorkspaceRunningApplications>(workspace_, queue_);
    parts.activations = std::make_shared<WorkspaceActivations>(workspace_);
    parts.ownPid = workspace_.ownProcessIdentifier();
    parts.inputActivity = backends_->inputActivity;
    parts.preferClipboardInsertion = [] { return false; };
    parts.allowOpaquePaste = [this] { return consents_; };
    parts.applicationPolicy = [](std::string_view, const std::set<ApplicationPolicyOperation>&) { return true; };
    parts.ids = [] { return std::string("00000000-0000-4000-8000-000000000001"); };
    parts.queue = &queue_;
    capture_ = std::make_shared<AccessibilityTargetCapture>(std::move(parts));

    pipe_ = std::filesystem::temp_directory_path() / ("velunor-terminal-" + std::to_string(::getpid()));
    std::filesystem::remove(pipe_);
    ASSERT_EQ(::mkfifo(pipe_.c_str(), 0600), 0);
    // Open before any writer, so that the reader sees no end until the
    // program in the terminal closes it.
    reading_ = ::open(pipe_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reading_, 0);
    watch_ = g_unix_fd_add(
        reading_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP),
        [](gint fd, GIOCondition, gpointer data) -> gboolean {
          auto& self = *static_cast<TerminalPaste*>(data);
          char buffer[4096];
          const auto got = ::read(fd, buffer, sizeof buffer);
          if (got > 0) {
            self.received_.append(buffer, static_cast<std::size_t>(got));
            return G_SOURCE_CONTINUE;
          }
          self.watch_ = 0;
          return G_SOURCE_REMOVE;
        },
        this);

    const auto& terminal = GetParam();
    auto started = VelunorPlatform::Linux::testing::ChildProcess::start(
        {terminal.name,
         {terminal.program, terminal.titleOption, title, "-e", VELUNOR_TERMINAL_INPUT, pipe_.string()},
         desktop().childEnvironment(),
         desktop().logFor(terminal.name),
         {}});
    ASSERT_TRUE(started) << started.error();
    terminal_.emplace(std::move(*started));
    ASSERT_TRUE(runUntil([&] { return received_ == "ready\n"; })) << terminal_->failure("its program never ran");
    received_.clear();
  }

  void TearDown() override {
    if (watch_ != 0) g_source_remove(watch_);
    if (reading_ >= 0) ::close(reading_);
    if (terminal_) terminal_->stop(VelunorPlatform::Linux::testing::deadlineIn(TestEditor::answerLimit));
    std::error_code ignored;
    std::filesystem::remove(pipe_, ignored);
  }

  // The person clicks into a window of the process (with the title, any
  // when empty) once it shows (xterm starts the program in it before its
  // window is mapped): it becomes the active one.
  bool clickInto(pid_t pid, std::string_view windowTitle) {
    auto user = VelunorPlatform::Linux::testing::SessionUser::connect(desktop().display());
    if (!user || !runUntil([&] { return (*user)->activate(pid, windowTitle); })) return false;
    return runUntil([&] {
      const auto active = workspace_.activeWindow();
      return active && active->pid == pid;
    });
  }

  VelunorPlatform::MainQueue queue_;
  VelunorPlatform::Linux::DesktopWorkspace workspace_{desktop().display()};
  PulseServer sound_{queue_};
  std::expected<DesktopBackends, std::string> backends_ =
      X11DesktopBackends::make({desktop().display(), sound_, workspace_});
  std::unique_ptr<X11Pasteboard> pasteboard_ = X11Pasteboard::connect(desktop().display(), TestEditor::answerLimit);
  std::shared_ptr<AccessibilityTargetCapture> capture_;
  std::filesystem::path pipe_;
  int reading_ = -1;
  guint watch_ = 0;
  std::string received_;
  std::optional<VelunorPlatform::Linux::testing::ChildProcess> terminal_;
  // The user lets the clipboard be used for a paste.
  bool consents_ = true;
};

// The person leaves an editor's text field for the terminal and holds the
// key there: the terminal is the target, not the field the accessibility
// bus last said had focus; it is a paste into its window, and the text
// reaches the program in it by the keystroke that terminal pastes with (a
// plain Ctrl+V would reach it as the control character). The clipboard and
// the person's selection are theirs again afterwards: the one a Shift+Insert
// paste borrows as well, the other left alone by a paste that does not.
TEST_P(TerminalPaste, ATerminalWithTheKeyboardTakesTheDictationByItsOwnPasteKeystrokeAndTheSelectionsComeBack) {
  auto editor = TestEditor::launch(desktop());
  ASSERT_TRUE(editor) << editor.error();
  ASSERT_TRUE((*editor)->activate());
  ASSERT_TRUE((*editor)->focus(EditorField::text));
  ASSERT_TRUE(runUntil([&] {
    const auto application = backends_->tree->focusedApplication();
    return application && backends_->tree->pid(*application) == (*editor)->pid();
  })) << "the editor's field was never reported focused";

  ASSERT_TRUE(clickInto(terminal_->pid(), title)) << "the terminal's window never became the active one";
  const auto captured = capture_->capture();
  ASSERT_TRUE(captured) << "the capture failed: " << static_cast<int>(captured.error());
  EXPECT_EQ(captured->identity.pid, terminal_->pid());
  EXPECT_EQ(captured->facts.bundleId, GetParam().bundleId);
  EXPECT_EQ(captured->facts.insertion, VelunorCore::InsertionRoute::pasteOnly);
  EXPECT_TRUE(std::holds_alternative<VelunorCore::AnchorAvailability::focusedWindow>(captured->facts.anchor.value));
  EXPECT_EQ(capture_->compare(*captured), TargetComparison{TargetComparison::same{}});

  const ClipboardTargets usersClipboard{{"UTF8_STRING", bytesOfText("the user's words")},
                                        {"image/png", pictureBytes(0)}};
  const ClipboardTargets usersSelection{{"UTF8_STRING", bytesOfText("the words the user selected")},
                                        {"STRING", bytesOfText("the words the user selected")}};
  ClipboardClient user{desktop().display()};
  ClipboardClient selecting{desktop().display(), "PRIMARY"};
  ASSERT_TRUE(user.copy(usersClipboard));
  ASSERT_TRUE(selecting.copy(usersSelection));
  auto board = std::make_shared<SystemPasteboard>(*pasteboard_);
  ASSERT_TRUE(backends_->primarySelection) << "the primary selection";
  auto primary = std::make_shared<SystemPasteboard>(*backends_->primarySelection);
  PasteLandingClock clock;
  const std::string text = "dictated into the terminal";
  bool landed = false;
  // A keystroke the terminal does not paste with arrives as its control
  // character, or as nothing at all.
  clock.untilLanded = [&] {
    landed = runUntil([&] { return received_.size() >= text.size() || received_.find('\x16') != std::string::npos; });
  };
  // The application's paste: no menu to find it in, so its keystroke.
  AutomaticPasteMenu<Element> menu{*backends_->pasteMenu, *backends_->keyboardPaste};
  auto executor = consentingFallback(queue_, menu, board, clock, true, primary);
  const auto performed = insertInto(*executor, queue_, ClearedTarget{*captured}, text);
  ASSERT_TRUE(performed) << "the dictation did not end";
  EXPECT_TRUE(landed) << "received: " << received_;
  EXPECT_EQ(received_, text);
  ASSERT_TRUE(performed->outcome);
  ASSERT_TRUE(std::holds_alternative<FallbackPath::pasted>(performed->outcome->path.value));
  EXPECT_TRUE(performed->outcome->pasteAccepted) << "the terminal took the text it was given";
  EXPECT_EQ(performed->outcome->restore, RestoreOutcome::restored);
  EXPECT_EQ(user.read(), usersClipboard);
  EXPECT_EQ(selecting.read(), usersSelection);

  // Back in the editor, its field is the target again.
  ASSERT_TRUE(clickInto((*editor)->pid(), ""));
  ASSERT_TRUE(runUntil([&] {
    const auto again = capture_->capture();
    return again && again->identity.pid == (*editor)->pid();
  }));
  EXPECT_EQ((*editor)->quit().value_or(-1), 0);
}

// Two dictations in a row into the terminal, nothing but the dictations'
// own keystrokes pressed between them, read as one text: the second is
// spaced after the first, which the terminal cannot show to be read back.
TEST_P(TerminalPaste, TwoDictationsInARowAreSpacedAsOneText) {
  ASSERT_TRUE(clickInto(terminal_->pid(), title)) << "the terminal's window never became the active one";
  const auto captured = capture_->capture();
  ASSERT_TRUE(captured) << "the capture failed: " << static_cast<int>(captured.error());
  auto board = std::make_shared<SystemPasteboard>(*pasteboard_);
  ASSERT_TRUE(backends_->primarySelection) << "the primary selection";
  auto primary = std::make_shared<SystemPasteboard>(*backends_->primarySelection);
  ASSERT_TRUE(backends_->inputActivity) << "the session's counters of presses";
  auto continuation = std::make_shared<PasteOnlyContinuation>(
      [this](const Element& a, const Element& b) { return backends_->tree->same(a, b); }, backends_->inputActivity);
  PasteLandingClock clock;
  AutomaticPasteMenu<Element> menu{*backends_->pasteMenu, *backends_->keyboardPaste};
  auto executor = consentingFallback(queue_, menu, board, clock, true, primary, continuation);
  const std::string first = "Please send the letter to my sister.";
  const std::string both = first + " The doctor will see you at noon.";
  for (const auto& [text, expected] :
       {std::pair{first, first}, std::pair{std::string("The doctor will see you at noon."), both}}) {
    SCOPED_TRACE(text);
    clock.untilLanded = [&] { runUntil([&] { return received_.size() >= expected.size(); }); };
    const auto performed = insertInto(*executor, queue_, ClearedTarget{*captured}, text);
    ASSERT_TRUE(performed) << "the dictation did not end";
    ASSERT_TRUE(performed->outcome);
    ASSERT_TRUE(std::holds_alternative<FallbackPath::pasted>(performed->outcome->path.value));
    EXPECT_EQ(received_, expected);
  }
}

// With the clipboard's use turned off the terminal is still the target the
// person is typing in, one that takes text only by paste: the paste is
// refused for want of the clipboard, which the person is told would help,
// and the person's clipboard is left as it is.
TEST_P(TerminalPaste, WithoutTheClipboardATerminalIsStillAPasteTargetWhosePasteTheClipboardWouldAllow) {
  consents_ = false;
  ASSERT_TRUE(clickInto(terminal_->pid(), title)) << "the terminal's window never became the active one";
  const auto captured = capture_->capture();
  ASSERT_TRUE(captured) << "the capture failed: " << static_cast<int>(captured.error());
  EXPECT_EQ(captured->identity.pid, terminal_->pid());
  EXPECT_EQ(captured->facts.insertion, VelunorCore::InsertionRoute::pasteOnly);
  EXPECT_TRUE(std::holds_alternative<VelunorCore::AnchorAvailability::focusedWindow>(captured->facts.anchor.value));

  const ClipboardTargets usersClipboard{{"UTF8_STRING", bytesOfText("the user's words")}};
  ClipboardClient user{desktop().display()};
  ASSERT_TRUE(user.copy(usersClipboard));
  auto board = std::make_shared<SystemPasteboard>(*pasteboard_);
  PasteLandingClock clock;
  AutomaticPasteMenu<Element> menu{*backends_->pasteMenu, *backends_->keyboardPaste};
  auto executor = consentingFallback(queue_, menu, board, clock, false);
  const auto performed = insertInto(*executor, queue_, ClearedTarget{*captured}, "not for the terminal");
  ASSERT_TRUE(performed) << "the dictation did not end";
  ASSERT_TRUE(performed->outcome);
  EXPECT_FALSE(std::holds_alternative<FallbackPath::pasted>(performed->outcome->path.value));
  EXPECT_TRUE(ClipboardReport::from(*performed->outcome).consentWouldHelp);
  EXPECT_EQ(user.read(), usersClipboard);
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalPaste, ::testing::Values(st, xterm),
                         [](const ::testing::TestParamInfo<Terminal>& instance) { return instance.param.name; });

}  // namespace
}  // namespace VelunorAgent::Linux::tests
