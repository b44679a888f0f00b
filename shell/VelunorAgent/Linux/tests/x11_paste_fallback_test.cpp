// A dictation into a field that takes text only by paste, through the
// clipboard fallback, on the X11 desktop: the user's clipboard saved within
// the budget, the dictated text put on it, the paste keystroke into the
// editor's paste-only field (it offers no editable text), and the user's
// clipboard put back, against another program that copies; and into a
// terminal of the distribution, which is on no accessibility bus at all,
// GNOME's, and Emacs.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>
// clang-format on
#include <fcntl.h>
#include <sys/wait.h>
#include <glib-unix.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "VelunorAgent/Accessibility/target_handles.hpp"
#include "VelunorAgent/Execution/Paste/automatic_paste_menu.hpp"
#include "VelunorAgent/Execution/Paste/menuless_paste_menu.hpp"
#include "VelunorAgent/Execution/Paste/clipboard_fallback_executor.hpp"
#include "VelunorAgent/Execution/Checks/mutation_gate.hpp"
#include "VelunorAgent/Execution/Paste/system_pasteboard.hpp"
#include "VelunorAgent/Linux/common/Accessibility/atspi_accessibility_tree.hpp"
#include "VelunorAgent/Linux/x11/Execution/xtest_keyboard_paste.hpp"
#include "VelunorAgent/Linux/common/Microphone/pulse_server.hpp"
#include "VelunorAgent/Linux/x11/System/x11_desktop_backends.hpp"
#include "VelunorAgent/TargetCapture/accessibility_target_capture.hpp"
#include "VelunorAgent/Targets/paste_only_targets.hpp"
#include "VelunorAgent/Workspace/application_activations.hpp"
#include "VelunorAgent/Workspace/running_applications.hpp"
#include "VelunorPlatform/Linux/testing/clipboard_answers.hpp"
#include "VelunorPlatform/Linux/x11/Pasteboard/x11_pasteboard.hpp"
#include "VelunorPlatform/Linux/x11/XServer/quiet_x_errors.hpp"
#include "VelunorPlatform/Linux/common/Workspace/desktop_workspace.hpp"
#include "VelunorPlatform/Linux/testing/child_process.hpp"
#include "desktop_changes.hpp"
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

// What the person copied before a dictation into a program that takes only
// its own keystroke's paste: words and a picture.
const ClipboardTargets usersWordsAndPicture{{"UTF8_STRING", bytesOfText("the user's words")},
                                            {"image/png", pictureBytes(0)}};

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

// The application's own X11 backends and capture (the user consents to the
// paste unless a test says otherwise), made before the program that is
// dictated into starts, and the person's click into that program's window.
// Serves the main loop until the condition holds, woken by the X server's
// reports of the desktop's changes.
bool untilTheDesktopChanges(const std::function<bool()>& condition) {
  const VelunorPlatform::Linux::tests::DesktopChanges changes;
  return runUntil(condition);
}

class ProgramPaste : public ::testing::Test {
 protected:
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
  }

  void TearDown() override {
    if (watch_ != 0) g_source_remove(watch_);
    if (reading_ >= 0) ::close(reading_);
    if (holding_ >= 0) ::close(holding_);
    if (program_) program_->stop(VelunorPlatform::Linux::testing::deadlineIn(TestEditor::answerLimit));
    if (!folder_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
    }
  }

  // Makes the named pipe and gathers what the program writes to it in
  // `received_`. Opened before any writer, so that the reader sees no end
  // until the program closes it; with `hold`, a writer of the test's own
  // keeps it open for a program that opens it for each report.
  void listen(const std::filesystem::path& pipe, bool hold) {
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    reading_ = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reading_, 0);
    if (hold) {
      holding_ = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(holding_, 0);
    }
    watch_ = g_unix_fd_add(
        reading_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP),
        [](gint fd, GIOCondition, gpointer data) -> gboolean {
          auto& self = *static_cast<ProgramPaste*>(data);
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
  }

  // The person clicks into a window of the process (with the title, any
  // when empty) once it shows (xterm starts the program in it before its
  // window is mapped): it becomes the active one.
  bool clickInto(pid_t pid, std::string_view windowTitle) {
    auto user = VelunorPlatform::Linux::testing::SessionUser::connect(desktop().display());
    // A program that has just started maps its window in its own time.
    if (!user || !untilTheDesktopChanges([&] { return (*user)->activate(pid, windowTitle); })) return false;
    std::optional<VelunorPlatform::Linux::ProcessWindow> active;
    if (!runUntil([&] {
          active = workspace_.activeWindow();
          return active && active->pid == pid;
        }))
      return false;
    return awaitInputFocus(static_cast<::Window>(active->window));
  }

  // The window manager names a window active before the window has the
  // keyboard where the program takes the focus itself, once it reads the
  // manager's offer (a GTK program does): keys pressed meanwhile go to
  // the window before it. Waited for on the X server's focus events, which
  // the window and those above the focus report.
  static bool awaitInputFocus(::Window window) {
    Display* display = XOpenDisplay(desktop().display().c_str());
    if (display == nullptr) return false;
    // A window gone meanwhile answers the next request, not the process.
    VelunorPlatform::Linux::quieten(display);
    XSelectInput(display, window, FocusChangeMask);
    XSync(display, False);
    const auto holds = [&] {
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
      }
      ::Window focused = 0;
      int revert = 0;
      XGetInputFocus(display, &focused, &revert);
      // The focus is the window or one inside it.
      while (focused != 0 && focused != PointerRoot && focused != window) {
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, focused, &root, &parent, &children, &count) == 0) return false;
        if (children != nullptr) XFree(children);
        focused = parent == root ? 0 : parent;
      }
      return focused == window;
    };
    const guint watch = g_unix_fd_add(
        ConnectionNumber(display), G_IO_IN, [](gint, GIOCondition, gpointer) -> gboolean { return G_SOURCE_CONTINUE; },
        nullptr);
    const bool held = runUntil(holds);
    g_source_remove(watch);
    VelunorPlatform::Linux::unquieten(display);
    XCloseDisplay(display);
    return held;
  }

  VelunorPlatform::MainQueue queue_;
  VelunorPlatform::Linux::DesktopWorkspace workspace_{desktop().display()};
  PulseServer sound_{queue_};
  std::expected<DesktopBackends, std::string> backends_ =
      X11DesktopBackends::make({desktop().display(), sound_, workspace_});
  std::unique_ptr<X11Pasteboard> pasteboard_ = X11Pasteboard::connect(desktop().display(), TestEditor::answerLimit);
  std::shared_ptr<AccessibilityTargetCapture> capture_;
  // The program a test started, ended after it, and the folder of its
  // files, removed after it.
  std::optional<VelunorPlatform::Linux::testing::ChildProcess> program_;
  std::filesystem::path folder_;
  // The user lets the clipboard be used for a paste.
  bool consents_ = true;
  int reading_ = -1;
  int holding_ = -1;
  guint watch_ = 0;
  std::string received_;
};

// The process whose top-level window has the title: a terminal's server
// draws the windows of the terminals its small client asks for.
std::optional<pid_t> windowOwner(std::string_view title) {
  Display* display = XOpenDisplay(desktop().display().c_str());
  if (display == nullptr) return std::nullopt;
  // A window that another test's program destroys while it is read
  // answers the read, not the process.
  VelunorPlatform::Linux::quieten(display);
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  const Atom nameAtom = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const auto property = [&](::Window window, Atom name, Atom type) {
    Atom got = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string value;
    if (XGetWindowProperty(display, window, name, 0, 1024, False, type, &got, &format, &items, &after, &data) ==
            Success &&
        data != nullptr) {
      value.assign(reinterpret_cast<const char*>(data), format == 32 ? items * sizeof(long) : items);
      XFree(data);
    }
    return value;
  };
  ::Window root = 0;
  ::Window parent = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  std::optional<pid_t> owner;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
    for (unsigned int index = 0; index < count && !owner; ++index) {
      if (property(children[index], nameAtom, utf8) != title &&
          property(children[index], XA_WM_NAME, XA_STRING) != title)
        continue;
      const auto pid = property(children[index], pidAtom, XA_CARDINAL);
      if (pid.size() == sizeof(long)) owner = static_cast<pid_t>(*reinterpret_cast<const long*>(pid.data()));
    }
    if (children != nullptr) XFree(children);
  }
  VelunorPlatform::Linux::unquieten(display);
  XCloseDisplay(display);
  return owner;
}

// A terminal of the distribution: how it is started with a program in it,
// and the application it is known as.
struct Terminal {
  std::string name;
  // The program and its options before the title's.
  std::vector<std::string> program;
  // The option that gives its window a title.
  std::string titleOption;
  // The option before the program to run in it.
  std::string commandOption;
  std::string bundleId;
  // The server that draws its windows, where it has one, and the name it
  // takes on the session's bus.
  std::string server = {};
  std::string busName = {};
  // Its window is on the accessibility bus, its screen the focused widget.
  bool onBus = false;
  // Its window has the title given; one that makes its own of it is found
  // by its process.
  bool titlesItsWindow = true;
};

std::ostream& operator<<(std::ostream& out, const Terminal& terminal) { return out << terminal.name; }

// st pastes the clipboard with Ctrl+Shift+V; xterm binds no key to the
// clipboard and pastes the primary selection with Shift+Insert. GNOME's
// terminal is drawn by its own server, on the accessibility bus, and pastes
// with Ctrl+Shift+V; its client waits for the terminal to close.
const Terminal st{"st", {"/usr/bin/st"}, "-t", "-e", "linux.st"};
const Terminal xterm{"xterm", {"/usr/bin/xterm"}, "-T", "-e", "linux.xterm"};
const Terminal gnomeTerminal{"gnome_terminal",
                             {"/usr/bin/gnome-terminal", "--wait"},
                             "--title",
                             "--",
                             "linux.gnome-terminal-server",
                             "/usr/libexec/gnome-terminal-server",
                             "org.gnome.Terminal",
                             true};
// Two terminals on GNOME's widget (VTE) that no table of programs names,
// as a person starts them from a shell: known as terminals by their
// focused widget's terminal role, and pasted into with Ctrl+Shift+V as
// shipped. Each is a process of its own here (Tilix otherwise hands its
// window to a running one, Terminator to one on the session's bus).
const Terminal tilix{"tilix", {"/usr/bin/tilix", "--new-process"}, "-t", "-x", "linux.tilix", {}, {}, true, false};
const Terminal terminator{"terminator", {"/usr/bin/terminator", "-u"}, "-T", "-x", "python3.11", {}, {}, true, false};

// The terminal, running a program of the tests that reports on a named
// pipe every byte the terminal gives it as typed input.
class TerminalPaste : public ProgramPaste, public ::testing::WithParamInterface<Terminal> {
 protected:
  static constexpr const char* title = "Velunor terminal";

  void SetUp() override {
    ProgramPaste::SetUp();
    if (HasFatalFailure()) return;
    pipe_ = std::filesystem::temp_directory_path() / ("velunor-terminal-" + std::to_string(::getpid()));
    std::filesystem::remove(pipe_);
    ASSERT_NO_FATAL_FAILURE(listen(pipe_, false));

    const auto& terminal = GetParam();
    auto arguments = terminal.program;
    arguments.insert(arguments.end(),
                     {terminal.titleOption, title, terminal.commandOption, VELUNOR_TERMINAL_INPUT, pipe_.string()});
    auto environment = desktop().childEnvironment();
    // GNOME's terminal refuses a locale that is not UTF-8.
    environment["LANG"] = "C.UTF-8";
    if (!terminal.server.empty()) {
      // The session's bus starts no program it was not given: the server
      // the desktop's bus would start is started here, and its client
      // waits until it has its name on the bus.
      auto server = VelunorPlatform::Linux::testing::ChildProcess::start(
          {terminal.name + "-server", {terminal.server}, environment, desktop().logFor(terminal.name + "-server"), {}});
      ASSERT_TRUE(server) << server.error();
      server_.emplace(std::move(*server));
      auto named = VelunorPlatform::Linux::testing::ChildProcess::start(
          {"gdbus-wait",
           {"/usr/bin/gdbus", "wait", "--session", "--timeout", "30", terminal.busName},
           environment,
           desktop().logFor("gdbus-wait"),
           {}});
      ASSERT_TRUE(named) << named.error();
      const auto waited = named->waitForExit(VelunorPlatform::Linux::testing::deadlineIn(std::chrono::seconds(40)));
      ASSERT_TRUE(waited && WIFEXITED(*waited) && WEXITSTATUS(*waited) == 0)
          << server_->failure("never took its name on the bus");
    }
    auto started = VelunorPlatform::Linux::testing::ChildProcess::start(
        {terminal.name, std::move(arguments), std::move(environment), desktop().logFor(terminal.name), {}});
    ASSERT_TRUE(started) << started.error();
    terminal_.emplace(std::move(*started));
    ASSERT_TRUE(runUntil([&] { return received_ == "ready\n"; })) << terminal_->failure("its program never ran");
    received_.clear();
    // The window is the terminal's own or its server's.
    if (terminal.titlesItsWindow) {
      ASSERT_TRUE(runUntil([&] {
        windowPid_ = windowOwner(title).value_or(0);
        return windowPid_ != 0;
      })) << "the terminal's window never showed";
    } else {
      windowPid_ = terminal_->pid();
      windowTitle_ = "";
    }
    // A terminal on the accessibility bus reports its field focused as its
    // window first takes the keyboard; that report is in before the test
    // moves the focus anywhere. A terminal whose window took the keyboard
    // before it came on the bus told no one (Tilix now and then): its own
    // tree then says which field is focused, as a hold reads it.
    if (terminal.onBus) {
      ASSERT_TRUE(clickInto(windowPid_, windowTitle_)) << "the terminal's window never became the active one";
      ASSERT_TRUE(runUntil([&] {
        const auto application = backends_->tree->focusedApplication();
        if (application && backends_->tree->pid(*application) == windowPid_) return true;
        const auto own = backends_->tree->application(windowPid_);
        return own && backends_->tree->focusedElement(own).has_value();
      })) << "the terminal's field was never reported focused";
    }
  }

  void TearDown() override {
    ProgramPaste::TearDown();
    if (server_) server_->stop(VelunorPlatform::Linux::testing::deadlineIn(TestEditor::answerLimit));
    if (terminal_) terminal_->stop(VelunorPlatform::Linux::testing::deadlineIn(TestEditor::answerLimit));
    std::error_code ignored;
    std::filesystem::remove(pipe_, ignored);
  }

  std::filesystem::path pipe_;
  std::optional<VelunorPlatform::Linux::testing::ChildProcess> server_;
  std::optional<VelunorPlatform::Linux::testing::ChildProcess> terminal_;
  pid_t windowPid_ = 0;
  std::string windowTitle_ = title;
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
  ASSERT_TRUE(clickInto((*editor)->pid(), ""));
  ASSERT_TRUE((*editor)->focus(EditorField::text));
  ASSERT_TRUE(runUntil([&] {
    const auto application = backends_->tree->focusedApplication();
    return application && backends_->tree->pid(*application) == (*editor)->pid();
  })) << "the editor's field was never reported focused";

  ASSERT_TRUE(clickInto(windowPid_, windowTitle_)) << "the terminal's window never became the active one";
  const auto captured = capture_->capture();
  ASSERT_TRUE(captured) << "the capture failed: " << static_cast<int>(captured.error());
  EXPECT_EQ(captured->identity.pid, windowPid_);
  EXPECT_EQ(captured->facts.bundleId, GetParam().bundleId);
  EXPECT_EQ(captured->facts.insertion, VelunorCore::InsertionRoute::pasteOnly);
  EXPECT_TRUE(std::holds_alternative<VelunorCore::AnchorAvailability::focusedWindow>(captured->facts.anchor.value));
  EXPECT_EQ(capture_->compare(*captured), TargetComparison{TargetComparison::same{}});

  // A picture the person copied, and no text: GNOME's terminal keeps its
  // paste off until it has seen the dictation offered.
  const ClipboardTargets usersClipboard{{"image/png", pictureBytes(0)}};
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
  ASSERT_TRUE(clickInto(windowPid_, windowTitle_)) << "the terminal's window never became the active one";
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

// Megabytes of text on the person's clipboard, far more than one request
// of the X server's carries: saved, set aside for the dictation, which
// lands as it does beside a small clipboard, and given back byte for byte,
// read in increments.
TEST_P(TerminalPaste, ThePersonsMegabytesOfTextComeBackWholeAroundTheDictation) {
  ASSERT_TRUE(clickInto(windowPid_, windowTitle_)) << "the terminal's window never became the active one";
  const auto captured = capture_->capture();
  ASSERT_TRUE(captured) << "the capture failed: " << static_cast<int>(captured.error());
  std::string copied;
  for (int line = 1; copied.size() < 3 * 1024 * 1024; ++line)
    copied += "Line " + std::to_string(line) + " of the log the person copied from another window.\n";
  const ClipboardTargets usersClipboard{{"UTF8_STRING", bytesOfText(copied)}};
  ClipboardClient user{desktop().display()};
  ASSERT_TRUE(user.copy(usersClipboard));
  auto board = std::make_shared<SystemPasteboard>(*pasteboard_);
  ASSERT_TRUE(backends_->primarySelection) << "the primary selection";
  auto primary = std::make_shared<SystemPasteboard>(*backends_->primarySelection);
  PasteLandingClock clock;
  const std::string text = "dictated beside a long copy";
  clock.untilLanded = [&] { runUntil([&] { return received_.size() >= text.size(); }); };
  AutomaticPasteMenu<Element> menu{*backends_->pasteMenu, *backends_->keyboardPaste};
  auto executor = consentingFallback(queue_, menu, board, clock, true, primary);
  const auto performed = insertInto(*executor, queue_, ClearedTarget{*captured}, text);
  ASSERT_TRUE(performed) << "the dictation did not end";
  EXPECT_EQ(received_, text);
  ASSERT_TRUE(performed->outcome);
  ASSERT_TRUE(std::holds_alternative<FallbackPath::pasted>(performed->outcome->path.value));
  EXPECT_EQ(performed->outcome->restore, RestoreOutcome::restored);
  const auto back = user.read();
  ASSERT_TRUE(back) << "the clipboard given back did not answer";
  // Compared whole, but said in sizes: the bytes would fill the log.
  ASSERT_EQ(back->size(), 1u);
  EXPECT_EQ((*back)[0].first, "UTF8_STRING");
  EXPECT_EQ((*back)[0].second.size(), copied.size());
  EXPECT_TRUE((*back)[0].second == usersClipboard[0].second) << "the bytes given back differ";
}

// With the clipboard's use turned off the terminal is still the target the
// person is typing in, one that takes text only by paste: the paste is
// refused for want of the clipboard, which the person is told would help,
// and the person's clipboard is left as it is.
TEST_P(TerminalPaste, WithoutTheClipboardATerminalIsStillAPasteTargetWhosePasteTheClipboardWouldAllow) {
  consents_ = false;
  ASSERT_TRUE(clickInto(windowPid_, windowTitle_)) << "the terminal's window never became the active one";
  const auto captured = capture_->capture();
  ASSERT_TRUE(captured) << "the capture failed: " << static_cast<int>(captured.error());
  EXPECT_EQ(captured->identity.pid, windowPid_);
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

// Emacs as a person starts it, on a file of 300 lines with its point on the
// first. After every command it reports on a named pipe where its point
// and its window's start are, how many lines the file has and the text
// before the point: what a keystroke sent to it did.
class EmacsPaste : public ProgramPaste {
 protected:
  static constexpr const char* title = "Velunor Emacs";

  void SetUp() override {
    ProgramPaste::SetUp();
    if (HasFatalFailure()) return;
    folder_ = std::filesystem::temp_directory_path() / ("velunor-emacs-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    const auto file = folder_ / "letter.txt";
    {
      std::ofstream lines(file);
      for (int line = 1; line <= 300; ++line) lines << "Line " << line << " of the letter.\n";
    }
    const auto pipe = folder_ / "reports";
    // Emacs opens the pipe for each report and closes it after.
    ASSERT_NO_FATAL_FAILURE(listen(pipe, true));
    const std::string report = "(lambda (said) (write-region said nil \"" + pipe.string() + "\" t 'quiet))";
    // The frame is named, for the person to click into it among the
    // process's windows.
    const std::string setup = "(progn (setq frame-title-format \"" + std::string(title) + "\") (setq velunor-report " +
                              report +
                              ")"
                              " (add-hook 'window-setup-hook (lambda () (funcall velunor-report \"ready\\n\")))"
                              " (add-hook 'post-command-hook (lambda () (funcall velunor-report"
                              " (format \"%d %d %d %S\\n\" (point) (window-start) (count-lines 1 (point-max))"
                              " (buffer-substring-no-properties 1 (point)))))))";
    auto started =
        VelunorPlatform::Linux::testing::ChildProcess::start({"emacs",
                                                              {"/usr/bin/emacs", "-Q", "--eval", setup, file.string()},
                                                              desktop().childEnvironment(),
                                                              desktop().logFor("emacs"),
                                                              {}});
    ASSERT_TRUE(started) << started.error();
    program_.emplace(std::move(*started));
    ASSERT_TRUE(runUntil([&] { return received_.find("ready\n") != std::string::npos; }))
        << program_->failure("it never showed its frame");
    received_.clear();
  }
};

// Emacs's window shows no text field, and its Ctrl+V scrolls a screen
// down: the dictation is yanked with its own keystroke, from the clipboard,
// at the point, and the point and the window stay where the person left
// them but for the text; the person's clipboard is theirs again after.
TEST_F(EmacsPaste, TheDictationIsYankedAtThePointAndNothingScrolls) {
  ASSERT_TRUE(clickInto(program_->pid(), title)) << "Emacs's frame never became the active window";
  const auto captured = capture_->capture();
  ASSERT_TRUE(captured) << "the capture failed: " << static_cast<int>(captured.error());
  EXPECT_EQ(captured->identity.pid, program_->pid());
  EXPECT_EQ(captured->facts.insertion, VelunorCore::InsertionRoute::pasteOnly);
  EXPECT_EQ(PasteOnlyTargets::ownPasteKeystroke(captured->facts.bundleId), PasteKeystroke::controlY)
      << captured->facts.bundleId;

  const auto& usersClipboard = usersWordsAndPicture;
  ClipboardClient user{desktop().display()};
  ASSERT_TRUE(user.copy(usersClipboard));
  auto board = std::make_shared<SystemPasteboard>(*pasteboard_);
  PasteLandingClock clock;
  // Whatever the keystroke did, Emacs reports once it is done; the frame's
  // activation runs a command too, which changes nothing.
  const std::string atRest = "1 1 300 \"\"";
  const auto lastReport = [&] {
    std::vector<std::string> lines;
    std::istringstream reports(received_);
    for (std::string line; std::getline(reports, line);)
      if (line != atRest) lines.push_back(line);
    return lines.empty() ? std::string() : lines.back();
  };
  clock.untilLanded = [&] { runUntil([&] { return !lastReport().empty(); }); };
  AutomaticPasteMenu<Element> menu{*backends_->pasteMenu, *backends_->keyboardPaste};
  auto executor = consentingFallback(queue_, menu, board, clock);
  const std::string text = "Dear Sam, thank you for the flowers.";
  received_.clear();
  const auto performed = insertInto(*executor, queue_, ClearedTarget{*captured}, text);
  ASSERT_TRUE(performed) << "the dictation did not end";
  EXPECT_EQ(lastReport(), std::to_string(text.size() + 1) + " 1 300 \"" + text + "\"");
  ASSERT_TRUE(performed->outcome);
  ASSERT_TRUE(std::holds_alternative<FallbackPath::pasted>(performed->outcome->path.value));
  EXPECT_TRUE(performed->outcome->pasteAccepted) << "Emacs took the text it was given";
  EXPECT_EQ(performed->outcome->restore, RestoreOutcome::restored);
  EXPECT_EQ(user.read(), usersClipboard);
}

// A document its GTK program draws itself, not on the accessibility bus
// (AbiWord's page, a focused drawing area that shows no text; Gnumeric's
// sheet, a focused bare container), takes GTK's own paste, Ctrl+V; a file manager's view of files, where Ctrl+V pastes
// files, takes no keystroke at all.
struct DrawnDocumentProgram {
  std::string name;
  std::vector<std::string> command;
  // Whether its focused widget is a document it draws, pasted into.
  bool pasted;
};

class DrawnDocumentPaste : public ProgramPaste, public ::testing::WithParamInterface<DrawnDocumentProgram> {
 protected:
  void SetUp() override {
    ProgramPaste::SetUp();
    if (HasFatalFailure()) return;
    if (!std::filesystem::exists(GetParam().command.front()))
      GTEST_SKIP() << "no " << GetParam().command.front() << " (scripts/setup installs it)";
    folder_ = std::filesystem::temp_directory_path() / ("velunor-drawn-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "Letters");
    // The file manager shows a folder of the person's.
    auto command = GetParam().command;
    if (!GetParam().pasted) command.push_back((folder_ / "Letters").string());
    auto started = VelunorPlatform::Linux::testing::ChildProcess::start(
        {GetParam().name, command, desktop().childEnvironment(), desktop().logFor(GetParam().name), {}});
    ASSERT_TRUE(started) << started.error();
    program_.emplace(std::move(*started));
  }
};

TEST_P(DrawnDocumentPaste, ItsDocumentTakesGtksPasteAndAViewOfFilesTakesNoKeystroke) {
  ASSERT_TRUE(clickInto(program_->pid(), "")) << program_->failure("its window never became the active one");
  // The capture once the program's focused widget is on the bus: GTK tells
  // of its window before of what it holds.
  std::optional<CapturedTarget> captured;
  ASSERT_TRUE(runUntil([&] {
    auto now = capture_->capture();
    if (!now || now->identity.pid != program_->pid()) return false;
    captured = std::move(*now);
    return captured->identity.drawnDocument || !GetParam().pasted;
  })) << "its drawn document was never the target";
  const bool keystroke = PasteOnlyTargets::takesPasteKeystroke(
      captured->facts.bundleId, captured->facts.role, captured->identity.terminal, captured->identity.drawnDocument);
  if (!GetParam().pasted) {
    EXPECT_FALSE(captured->identity.drawnDocument);
    EXPECT_FALSE(keystroke) << "a keystroke would be sent to " << captured->facts.bundleId;
    return;
  }
  EXPECT_TRUE(keystroke);
  EXPECT_EQ(captured->facts.insertion, VelunorCore::InsertionRoute::pasteOnly);
  EXPECT_EQ(PasteOnlyTargets::pasteKeystroke(captured->facts.bundleId, captured->identity.terminal),
            PasteKeystroke::controlV);

  const auto& usersClipboard = usersWordsAndPicture;
  ClipboardClient user{desktop().display()};
  ASSERT_TRUE(user.copy(usersClipboard));
  auto board = std::make_shared<SystemPasteboard>(*pasteboard_);
  PasteLandingClock clock;
  clock.untilLanded = [&] { runUntil([&] { return pasteboard_->takenSinceWrite().value_or(0) > 0; }); };
  AutomaticPasteMenu<Element> menu{*backends_->pasteMenu, *backends_->keyboardPaste};
  auto executor = consentingFallback(queue_, menu, board, clock);
  const std::string text = "Dear Sam, thank you for the flowers.";
  const auto performed = insertInto(*executor, queue_, ClearedTarget{*captured}, text);
  ASSERT_TRUE(performed) << "the dictation did not end";
  ASSERT_TRUE(performed->outcome);
  ASSERT_TRUE(std::holds_alternative<FallbackPath::pasted>(performed->outcome->path.value));
  EXPECT_TRUE(performed->outcome->pasteAccepted) << "the program took the text it was given";
  EXPECT_EQ(performed->outcome->restore, RestoreOutcome::restored);
  EXPECT_EQ(user.read(), usersClipboard);

  // The person selects the whole document and copies it: the dictation is
  // what it holds.
  auto person = VelunorPlatform::Linux::testing::SessionUser::connect(desktop().display());
  ASSERT_TRUE(person) << person.error();
  for (const char* key : {"a", "c"}) {
    ASSERT_TRUE((*person)->key("Control_L", true));
    ASSERT_TRUE((*person)->press(key));
    ASSERT_TRUE((*person)->key("Control_L", false));
  }
  std::string copied;
  EXPECT_TRUE(untilTheDesktopChanges([&] {
    const auto bytes = user.readTarget("UTF8_STRING");
    copied = bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    return copied.find(text) != std::string::npos;
  })) << "the document holds: "
      << copied;
}

INSTANTIATE_TEST_SUITE_P(Programs, DrawnDocumentPaste,
                         ::testing::Values(DrawnDocumentProgram{"abiword", {"/usr/bin/abiword"}, true},
                                           DrawnDocumentProgram{"gnumeric", {"/usr/bin/gnumeric"}, true},
                                           DrawnDocumentProgram{"pcmanfm", {"/usr/bin/pcmanfm"}, false}),
                         [](const ::testing::TestParamInfo<DrawnDocumentProgram>& instance) {
                           return instance.param.name;
                         });

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalPaste, ::testing::Values(st, xterm, gnomeTerminal, tilix, terminator),
                         [](const ::testing::TestParamInfo<Terminal>& instance) { return instance.param.name; });

}  // namespace
}  // namespace VelunorAgent::Linux::tests
