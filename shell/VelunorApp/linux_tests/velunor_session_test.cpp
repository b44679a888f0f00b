// The application as a person starts it on an X11 session: its setup
// window on the first launch, its status item in the tray, one process
// however often it is launched (a second launch brings the first one's
// window forward), and an end on the menu's Quit. Once for the build's
// program and once for the one the Debian package installs.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <atspi/atspi.h>
#include <cairo.h>
#include <csignal>
#include <set>
#include <gio/gio.h>
#include <glib-unix.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelunorPlatform/Linux/testing/child_process.hpp"
#include "accessible_lookup.hpp"
#include "desktop.hpp"
#include "test_tray.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

using testing::ChildProcess;
using testing::deadlineIn;

// Which velunor a test starts.
enum class Installation { built, packaged };
void PrintTo(Installation installation, std::ostream* out) {
  *out << (installation == Installation::built ? "the build's" : "the package's");
}

// The newest package scripts/package made; empty when there is none.
std::filesystem::path newestPackage() {
  std::filesystem::path newest;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(VELUNOR_PACKAGE_FOLDER, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("velunor_") || !name.ends_with(".deb")) continue;
    if (newest.empty() || entry.last_write_time() > std::filesystem::last_write_time(newest)) newest = entry.path();
  }
  return newest;
}

// The process a window says it belongs to (_NET_WM_PID).
std::optional<pid_t> windowProcess(Display* display, ::Window window) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<pid_t> pid;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type,
                         &format, &count, &after, &data) == Success &&
      data != nullptr && count == 1) {
    pid = static_cast<pid_t>(*reinterpret_cast<const unsigned long*>(data));
  }
  if (data != nullptr) XFree(data);
  return pid;
}

// A window of the test's own that holds the keyboard's focus, and hears
// from the X server when another window takes it.
class FocusHolder {
 public:
  FocusHolder() : display_(XOpenDisplay(nullptr)) {}
  ~FocusHolder() {
    if (watch_ != 0) g_source_remove(watch_);
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  FocusHolder(const FocusHolder&) = delete;
  FocusHolder& operator=(const FocusHolder&) = delete;

  // Maps the window and gives it the focus, as a window manager does when
  // the person clicks into another application.
  bool take() {
    if (display_ == nullptr) return false;
    XSetWindowAttributes attributes{};
    attributes.event_mask = FocusChangeMask | StructureNotifyMask;
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, 40, 40, 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWEventMask, &attributes);
    XMapRaised(display_, window_);
    XEvent event;
    do XWindowEvent(display_, window_, StructureNotifyMask, &event);
    while (event.type != MapNotify);
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XSync(display_, False);
    ::Window focused = 0;
    int revert = 0;
    XGetInputFocus(display_, &focused, &revert);
    // The server's events are read on the main loop, so its waits wake
    // on them.
    watch_ = g_unix_fd_add(
        ConnectionNumber(display_), G_IO_IN,
        [](gint, GIOCondition, gpointer holder) -> gboolean {
          static_cast<FocusHolder*>(holder)->read();
          return G_SOURCE_CONTINUE;
        },
        this);
    return focused == window_;
  }

  // Whether the focus has left the window.
  bool lost() {
    read();
    return lost_;
  }

  // The process whose top-level window has the focus (its _NET_WM_PID).
  std::optional<pid_t> focusedProcess() {
    ::Window focused = 0;
    int revert = 0;
    XGetInputFocus(display_, &focused, &revert);
    const ::Window root = DefaultRootWindow(display_);
    // Up to the child of the root window that holds it.
    while (focused != None && focused != PointerRoot && focused != root) {
      ::Window parent = 0, itsRoot = 0;
      ::Window* children = nullptr;
      unsigned int count = 0;
      if (XQueryTree(display_, focused, &itsRoot, &parent, &children, &count) == 0) return std::nullopt;
      if (children != nullptr) XFree(children);
      if (parent == root) break;
      focused = parent;
    }
    if (focused == None || focused == PointerRoot || focused == root) return std::nullopt;
    return windowProcess(display_, focused);
  }

  // Hears of every top-level window mapped from now on, so that a wait for
  // one wakes when it is.
  void watchMaps() {
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, False);
    if (watch_ == 0) {
      watch_ = g_unix_fd_add(
          ConnectionNumber(display_), G_IO_IN,
          [](gint, GIOCondition, gpointer holder) -> gboolean {
            static_cast<FocusHolder*>(holder)->read();
            return G_SOURCE_CONTINUE;
          },
          this);
    }
  }

  // The widths of the process's mapped top-level windows.
  std::vector<int> windowWidths(pid_t pid) {
    read();
    std::vector<int> widths;
    ::Window root = DefaultRootWindow(display_), parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display_, root, &root, &parent, &children, &count) == 0) return widths;
    // A window listed can be gone by the time it is asked after (the
    // application's own come and go): its error is no fault of the test's,
    // which Xlib's own handler would end.
    XSync(display_, False);
    const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    for (unsigned int index = 0; index < count; ++index) {
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(display_, children[index], &attributes) == 0 || attributes.map_state != IsViewable)
        continue;
      if (windowProcess(display_, children[index]) == pid) widths.push_back(attributes.width);
    }
    XSync(display_, False);
    XSetErrorHandler(previous);
    if (children != nullptr) XFree(children);
    return widths;
  }

  // The X server's time now, as a property change on the test's window
  // tells it.
  unsigned long serverTime() {
    const Atom name = XInternAtom(display_, "_VELUNOR_TEST_TIME", False);
    XSelectInput(display_, window_, FocusChangeMask | StructureNotifyMask | PropertyChangeMask);
    XChangeProperty(display_, window_, name, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    XWindowEvent(display_, window_, PropertyChangeMask, &event);
    return event.xproperty.time;
  }

  // The time of the last user action that the focused top-level window
  // claims (_NET_WM_USER_TIME, on the user-time window it names, else on
  // itself).
  std::optional<unsigned long> focusedUserTime() {
    ::Window focused = 0;
    int revert = 0;
    XGetInputFocus(display_, &focused, &revert);
    if (focused == None || focused == PointerRoot) return std::nullopt;
    const auto cardinal = [&](::Window window, const char* property) -> std::optional<unsigned long> {
      Atom type = 0;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      std::optional<unsigned long> value;
      if (XGetWindowProperty(display_, window, XInternAtom(display_, property, False), 0, 1, False, AnyPropertyType,
                             &type, &format, &count, &after, &data) == Success &&
          data != nullptr && count == 1 && format == 32) {
        value = *reinterpret_cast<const unsigned long*>(data);
      }
      if (data != nullptr) XFree(data);
      return value;
    };
    if (const auto holder = cardinal(focused, "_NET_WM_USER_TIME_WINDOW")) {
      if (const auto time = cardinal(*holder, "_NET_WM_USER_TIME")) return time;
    }
    return cardinal(focused, "_NET_WM_USER_TIME");
  }

  // The class (WM_CLASS: name, class) of the process's mapped top-level
  // windows, one entry each.
  std::vector<std::pair<std::string, std::string>> windowClasses(pid_t pid) {
    std::vector<std::pair<std::string, std::string>> classes;
    if (display_ == nullptr) return classes;
    ::Window root = DefaultRootWindow(display_), parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display_, root, &root, &parent, &children, &count) == 0) return classes;
    for (unsigned int index = 0; index < count; ++index) {
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(display_, children[index], &attributes) == 0 || attributes.map_state != IsViewable)
        continue;
      if (windowProcess(display_, children[index]) != pid) continue;
      XClassHint hint{};
      if (XGetClassHint(display_, children[index], &hint) == 0) {
        classes.emplace_back();
        continue;
      }
      classes.emplace_back(hint.res_name != nullptr ? hint.res_name : "",
                           hint.res_class != nullptr ? hint.res_class : "");
      if (hint.res_name != nullptr) XFree(hint.res_name);
      if (hint.res_class != nullptr) XFree(hint.res_class);
    }
    if (children != nullptr) XFree(children);
    return classes;
  }

 private:
  void read() {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == FocusOut && event.xfocus.window == window_ && event.xfocus.mode == NotifyNormal) lost_ = true;
    }
  }

  Display* display_;
  ::Window window_ = 0;
  guint watch_ = 0;
  bool lost_ = false;
};

class VelunorSession : public ::testing::TestWithParam<Installation> {
 protected:
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    home_ = std::filesystem::temp_directory_path() /
            ("velunor-session-" + std::to_string(::getpid()) + "-" + name.substr(name.rfind('/') + 1));
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_);
    if (GetParam() == Installation::built) {
      program_ = VELUNOR_APP_PROGRAM;
    } else {
      const auto package = newestPackage();
      if (package.empty()) GTEST_SKIP() << "no package in " << VELUNOR_PACKAGE_FOLDER << ": scripts/package makes one";
      // Installed as dpkg would lay it out, in a root of the test's own:
      // the program finds its core library and its default configuration
      // from where it is.
      const auto root = home_ / "root";
      auto unpack = ChildProcess::start({"dpkg-deb",
                                         {"/usr/bin/dpkg-deb", "-x", package.string(), root.string()},
                                         {{"PATH", "/usr/bin:/bin"}},
                                         home_ / "unpack.log",
                                         {}});
      ASSERT_TRUE(unpack) << unpack.error();
      const auto status = unpack->waitForExit(deadlineIn(std::chrono::seconds(60)));
      ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
          << unpack->failure("unpacking " + package.string());
      program_ = root / "usr/bin/velunor";
    }
    ASSERT_TRUE(tray_.start());
  }
  void TearDown() override {
    // A failed test shows velunor's whole logs, whose ends its messages
    // quote: the cause (a sanitizer's report at the exit, say) may lie
    // further up than the end.
    if (HasFailure()) {
      std::error_code error;
      for (const auto& entry : std::filesystem::directory_iterator(home_, error)) {
        if (entry.path().extension() != ".log") continue;
        std::ifstream file(entry.path());
        std::cerr << "--- " << entry.path().filename().string() << " ---\n" << file.rdbuf() << "--- its end ---\n";
      }
    }
    std::filesystem::remove_all(home_);
  }

  // A launch of the application with this test's own folders.
  std::expected<ChildProcess, std::string> launch(const std::string& log,
                                                  const std::map<std::string, std::string>& changed = {},
                                                  const std::vector<std::string>& options = {}) {
    auto environment = desktop().childEnvironment();
    // A GLib or GTK critical of the program's ends it, and the test fails.
    environment["G_DEBUG"] = "fatal-criticals";
    for (const auto& [name, value] : changed) environment[name] = value;
    environment["HOME"] = home_.string();
    environment["XDG_CONFIG_HOME"] = (home_ / "config").string();
    environment["XDG_DATA_HOME"] = (home_ / "data").string();
    environment["XDG_STATE_HOME"] = (home_ / "state").string();
    environment["XDG_CACHE_HOME"] = (home_ / "cache").string();
    std::vector<std::string> arguments{program_.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return ChildProcess::start({"velunor", std::move(arguments), environment, home_ / log, {}});
  }

  // The application of that process on the accessibility bus has a frame
  // with this title.
  static bool showsFrame(pid_t pid, const char* title) {
    return applicationOf(pid, [title](AtspiAccessible* application) {
      AtspiAccessible* frame = findAccessible(application, ATSPI_ROLE_FRAME, title);
      const bool found = frame != nullptr;
      if (found) g_object_unref(frame);
      return found;
    });
  }

  // The names and texts of what the process's window that holds this
  // button shows on the accessibility bus (of all its windows without one),
  // depth first.
  static std::vector<std::string> shownTexts(pid_t pid, const char* holding = nullptr) {
    std::vector<std::string> texts;
    const std::function<void(AtspiAccessible*, int)> below = [&](AtspiAccessible* object, int depth) {
      if (depth > 16) return;
      if (gchar* name = atspi_accessible_get_name(object, nullptr)) {
        if (*name != '\0') texts.emplace_back(name);
        g_free(name);
      }
      if (AtspiText* text = atspi_accessible_get_text_iface(object)) {
        if (gchar* all = atspi_text_get_text(text, 0, -1, nullptr)) {
          if (*all != '\0') texts.emplace_back(all);
          g_free(all);
        }
        g_object_unref(text);
      }
      const gint count = atspi_accessible_get_child_count(object, nullptr);
      for (gint index = 0; index < count; ++index) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(object, index, nullptr);
        if (child == nullptr) continue;
        below(child, depth + 1);
        g_object_unref(child);
      }
    };
    applicationOf(pid, [&](AtspiAccessible* application) {
      const gint count = atspi_accessible_get_child_count(application, nullptr);
      for (gint index = 0; index < count; ++index) {
        AtspiAccessible* window = atspi_accessible_get_child_at_index(application, index, nullptr);
        if (window == nullptr) continue;
        AtspiAccessible* button =
            holding != nullptr ? findAccessible(window, ATSPI_ROLE_PUSH_BUTTON, holding) : nullptr;
        if (holding == nullptr || button != nullptr) below(window, 1);
        if (button != nullptr) g_object_unref(button);
        g_object_unref(window);
      }
      return true;
    });
    return texts;
  }

  // The application of that process on the accessibility bus shows an
  // object of this name, whatever its role, in one of its windows.
  static bool showsNamed(pid_t pid, std::string_view name) {
    const auto texts = shownTexts(pid);
    return std::ranges::find(texts, name) != texts.end();
  }

  // Presses the process's button of this name as assistive technology
  // does (its first action); whether one took it.
  static bool press(pid_t pid, const char* name) {
    return applicationOf(pid, [name](AtspiAccessible* application) {
      AtspiAccessible* button = findAccessible(application, ATSPI_ROLE_PUSH_BUTTON, name);
      if (button == nullptr) return false;
      AtspiAction* action = atspi_accessible_get_action_iface(button);
      const bool pressed = action != nullptr && atspi_action_do_action(action, 0, nullptr) != FALSE;
      if (action != nullptr) g_object_unref(action);
      g_object_unref(button);
      return pressed;
    });
  }

  // The settings of a person who finished setup on an earlier run, with
  // this talk key (its stored name).
  void setUpEarlier(const std::string& key) const {
    std::filesystem::create_directories(home_ / "config" / "velunor");
    std::ofstream defaults(home_ / "config" / "velunor" / "defaults");
    defaults << "velunor-defaults 1\n"
             << "b\tvelunor.setup.v1.completed\t1\n"
             << "s\tvelunor.v1.holdToTalkKey\t" << key << "\n"
             << "l\tvelunor.v1.holdToTalkKeys\t1\t" << key << "\n";
  }

  std::string log(const ChildProcess& process) const { return process.failure("its end"); }

  // A second launch while `first` runs, the person working in `elsewhere`:
  // it ends at once with status 0, and the first's window takes the focus.
  void launchAgain(const ChildProcess& first, FocusHolder& elsewhere, const std::string& logName,
                   const std::map<std::string, std::string>& changed = {}) {
    auto second = launch(logName, changed);
    ASSERT_TRUE(second) << second.error();
    const auto forwarded = second->waitForExit(deadlineIn(std::chrono::seconds(30)));
    ASSERT_TRUE(forwarded) << log(*second);
    EXPECT_TRUE(WIFEXITED(*forwarded) && WEXITSTATUS(*forwarded) == 0) << log(*second);
    ASSERT_TRUE(runUntil([&] { return elsewhere.lost() || first.hasExited(); })) << "the first did not come forward";
    EXPECT_EQ(elsewhere.focusedProcess(), first.pid());
  }

  TestTray tray_;
  std::filesystem::path home_;
  std::filesystem::path program_;
};

TEST_P(VelunorSession, TheFirstLaunchShowsSetupAndTheStatusItemASecondBringsItForwardAndQuitEndsIt) {
  auto first = launch("first.log");
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(runUntil([&] { return !tray_.registered.empty() || first->hasExited(); })) << log(*first);
  ASSERT_FALSE(first->hasExited()) << log(*first);
  ASSERT_EQ(tray_.registered.size(), 1u);
  const std::string item = tray_.registered.front();
  ASSERT_TRUE(runUntil([&] { return showsFrame(first->pid(), "Velunor") || first->hasExited(); })) << log(*first);
  ASSERT_FALSE(first->hasExited()) << log(*first);

  // The person works in another window; a second launch hands over to the
  // first, whose setup window comes forward and takes the keyboard, and
  // ends; no second item.
  FocusHolder elsewhere;
  ASSERT_TRUE(elsewhere.take());
  launchAgain(*first, elsewhere, "second.log");
  ASSERT_FALSE(HasFatalFailure());
  // Its windows' class names the menu's entry (org.velunor.Velunor.desktop),
  // which the desktop's docks match it to, case aside.
  const auto classes = elsewhere.windowClasses(first->pid());
  EXPECT_FALSE(classes.empty());
  for (auto [name, windowClass] : classes) {
    EXPECT_EQ(name, "org.velunor.Velunor");
    std::ranges::transform(windowClass, windowClass.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(windowClass, "org.velunor.velunor");
  }
  EXPECT_FALSE(first->hasExited());
  EXPECT_EQ(tray_.registered.size(), 1u);

  const auto menu = tray_.open(item);
  ASSERT_TRUE(menu);
  const TrayRow* quit = menu->labelled("Quit Velunor");
  ASSERT_NE(quit, nullptr) << "the menu has no Quit";
  tray_.click(item, quit->id);
  const auto ended = first->waitForExit(deadlineIn(std::chrono::seconds(60)));
  ASSERT_TRUE(ended) << log(*first);
  EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << log(*first);
}

// A second launch hands the focus that the desktop gave it to the first
// instance: started from the applications menu with a startup id, the
// first's window takes the focus as of that id's time; started from a
// terminal with none, as of the X server's time at the second launch, which
// is after the person's last action elsewhere. A window manager that keeps
// windows from stealing the focus lets either through.
TEST_P(VelunorSession, ASecondLaunchHandsItsActivationToTheFirstWhoseWindowTakesTheFocusWithIt) {
  auto first = launch("first.log");
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(runUntil([&] { return showsFrame(first->pid(), "Velunor") || first->hasExited(); })) << log(*first);
  ASSERT_FALSE(first->hasExited()) << log(*first);
  for (const bool fromTheMenu : {true, false}) {
    SCOPED_TRACE(fromTheMenu ? "launched with a startup id" : "launched without one");
    FocusHolder elsewhere;
    ASSERT_TRUE(elsewhere.take());
    const unsigned long before = elsewhere.serverTime();
    std::map<std::string, std::string> changed;
    if (fromTheMenu) changed["DESKTOP_STARTUP_ID"] = "velunor-menu-launch_TIME" + std::to_string(before);
    launchAgain(*first, elsewhere, fromTheMenu ? "second-menu.log" : "second-terminal.log", changed);
    ASSERT_FALSE(HasFatalFailure());
    const auto userTime = elsewhere.focusedUserTime();
    ASSERT_TRUE(userTime.has_value()) << "the window claims no time for the request";
    if (fromTheMenu) {
      EXPECT_EQ(*userTime, before);
    } else {
      EXPECT_GE(*userTime, before);
    }
  }
  first->stop(deadlineIn(std::chrono::seconds(60)));
}

// On a desktop without a tray (no status-notifier watcher on the bus) the
// status menu cannot be opened: a person who set velunor up finds its main
// window (820 points wide; the setup window is 600) at start instead.
TEST_P(VelunorSession, WithoutATrayTheMainWindowOpensAtStart) {
  tray_.leave();
  setUpEarlier("rightOption");
  FocusHolder screen;
  screen.watchMaps();
  auto first = launch("first.log");
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(runUntil([&] {
    return std::ranges::any_of(screen.windowWidths(first->pid()), [](int width) { return width >= 800; }) ||
           first->hasExited();
  })) << "no main window; velunor's windows are "
      << screen.windowWidths(first->pid()).size() << " " << log(*first);
  EXPECT_FALSE(first->hasExited()) << log(*first);
  first->stop(deadlineIn(std::chrono::seconds(60)));
}

// On a Wayland desktop without a tray (neither mutter nor a bare wlroots
// compositor has one) a person who set velunor up finds its main window at
// start: its Home pane is on the accessibility bus. Where the desktop lets
// no key be heard, its settings promise none.
TEST_P(VelunorSession, OnWaylandWithoutATrayTheMainWindowOpensAtStart) {
  if (desktop().waylandDisplay().empty()) GTEST_SKIP() << "an X11 session";
  tray_.leave();
  setUpEarlier("f8");
  auto run = launch("no-tray.log");
  ASSERT_TRUE(run) << run.error();
  ASSERT_TRUE(runUntil([&] { return showsNamed(run->pid(), "Home") || run->hasExited(); }))
      << "no main window " << log(*run);
  ASSERT_FALSE(run->hasExited()) << log(*run);
  if (desktop().compositor() != testing::DesktopSession::Compositor::kwin) {
    // Neither sway nor mutter lets an application hear a key held in
    // another's window: the shortcuts list no key, and offer nothing to
    // listen again, but say why.
    const auto shows = [&](std::string_view part) {
      return std::ranges::any_of(shownTexts(run->pid(), "Shortcuts"),
                                 [part](const std::string& text) { return text.find(part) != std::string::npos; });
    };
    // A pane's button is pressed once the window's sidebar is on the bus.
    ASSERT_TRUE(runUntil([&] { return press(run->pid(), "Shortcuts") || run->hasExited(); })) << log(*run);
    ASSERT_TRUE(runUntil([&] { return shows("can't listen for a talk key here") || run->hasExited(); }))
        << "the shortcuts do not say why no key is heard " << log(*run);
    for (const char* promise : {"F8", "couldn't listen", "Try again"}) EXPECT_FALSE(shows(promise)) << promise;
    // The clipboard is offered only where the desktop lends a paste: sway
    // does (a virtual keyboard and data control), mutter neither.
    // A pane's button is pressed once the window's sidebar is on the bus.
    ASSERT_TRUE(runUntil([&] { return press(run->pid(), "Privacy") || run->hasExited(); })) << log(*run);
    ASSERT_TRUE(runUntil([&] { return shows("Use the clipboard to insert text") || run->hasExited(); })) << log(*run);
    EXPECT_EQ(shows("Not available on this desktop"),
              desktop().compositor() == testing::DesktopSession::Compositor::mutter);
  }
  ::kill(run->pid(), SIGTERM);
  const auto ended = run->waitForExit(deadlineIn(std::chrono::seconds(60)));
  ASSERT_TRUE(ended) << log(*run);
  EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << log(*run);
}

// A display that names no server ends the program at once with its own
// line and the status of a session it cannot run in, before the toolkit
// could end it with its own.
TEST_P(VelunorSession, ADisplayWithNoServerEndsWithItsOwnLineAndStatusTwo) {
  int number = 90;
  while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) ++number;
  auto run = launch("no-server.log", {{"DISPLAY", ":" + std::to_string(number)}});
  ASSERT_TRUE(run) << run.error();
  const auto ended = run->waitForExit(deadlineIn(std::chrono::seconds(60)));
  ASSERT_TRUE(ended) << log(*run);
  EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 2) << log(*run);
  std::ifstream file(home_ / "no-server.log");
  const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(written.starts_with("velunor: the X server does not answer")) << written;
  EXPECT_EQ(written.find("Gtk"), std::string::npos) << written;
  EXPECT_TRUE(tray_.registered.empty());
}

// On a Wayland session (the tests' program run in a compositor's session)
// the application runs without DISPLAY: its item in the tray, its setup
// window on the accessibility bus, one line saying what the compositor does
// not offer it (none where it offers everything), no critical of the
// toolkit's, and Quit ends it.
TEST_P(VelunorSession, OnWaylandItRunsWithoutAnXServerAndSaysWhatItCannotDoYet) {
  if (desktop().waylandDisplay().empty()) GTEST_SKIP() << "an X11 session";
  auto run = launch("wayland.log");
  ASSERT_TRUE(run) << run.error();
  ASSERT_TRUE(runUntil([&] { return !tray_.registered.empty() || run->hasExited(); })) << log(*run);
  ASSERT_FALSE(run->hasExited()) << log(*run);
  ASSERT_TRUE(runUntil([&] { return showsFrame(run->pid(), "Velunor") || run->hasExited(); })) << log(*run);
  ASSERT_FALSE(run->hasExited()) << log(*run);
  const auto menu = tray_.open(tray_.registered.front());
  ASSERT_TRUE(menu);
  const TrayRow* quit = menu->labelled("Quit Velunor");
  ASSERT_NE(quit, nullptr) << "the menu has no Quit";
  tray_.click(tray_.registered.front(), quit->id);
  const auto ended = run->waitForExit(deadlineIn(std::chrono::seconds(60)));
  ASSERT_TRUE(ended) << log(*run);
  EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << log(*run);
  std::ifstream file(home_ / "wayland.log");
  const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // kwin's session has a shortcut service for the hold key and pastes
  // through KDE's portal: nothing is missing, and nothing is said. sway's
  // pastes on a virtual keyboard and has no hold key.
  if (desktop().compositor() == testing::DesktopSession::Compositor::kwin)
    EXPECT_EQ(written.find("velunor: on this Wayland session"), std::string::npos) << written;
  else
    EXPECT_NE(written.find("velunor: on this Wayland session the hold key is not available; dictated text is "
                           "written through the accessibility bus or pasted\n"),
              std::string::npos)
        << written;
}

// A compositor's socket that nobody listens at ends the program at once
// with its own line and status two, before the toolkit could; forced onto
// X11 without DISPLAY it says that it needs one, and with one, that a key
// is heard there only while an X11 program is in front.
TEST_P(VelunorSession, OnWaylandASocketWithNoCompositorOrAnAbsentXServerEndsWithItsOwnLineAndStatusTwo) {
  if (desktop().waylandDisplay().empty()) GTEST_SKIP() << "an X11 session";
  struct Case {
    const char* what;
    std::map<std::string, std::string> changed;
    std::vector<std::string> arguments;
    std::string line;
  };
  int freeDisplay = 90;
  while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(freeDisplay))) ++freeDisplay;
  const Case cases[] = {
      {"no compositor",
       {{"WAYLAND_DISPLAY", "velunor-no-compositor"}},
       {},
       "velunor: the Wayland compositor does not answer at " +
           (desktop().runtimeDirectory() / "velunor-no-compositor").string()},
      {"forced onto X11", {}, {"--platform=x11"}, "velunor: needs an X11 session (DISPLAY is not set)"},
      // With an X display named, it says first where a key can be heard
      // there, then that no X server answers.
      {"forced onto X11 with a display",
       {{"DISPLAY", ":" + std::to_string(freeDisplay)}},
       {"--platform=x11"},
       "velunor: on X11 in this Wayland session (XWayland), the hold key is heard and the paste keystroke typed "
       "only while an X11 program's window is in front; velunor --platform=wayland runs on the session's own\n"
       "velunor: the X server does not answer"},
  };
  for (const auto& c : cases) {
    auto environment = desktop().childEnvironment();
    environment["G_DEBUG"] = "fatal-criticals";
    for (const auto& [name, value] : c.changed) environment[name] = value;
    environment["HOME"] = home_.string();
    environment["XDG_CONFIG_HOME"] = (home_ / "config").string();
    std::vector<std::string> arguments{program_.string()};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const auto logName = std::string("refused-") + std::to_string(&c - cases) + ".log";
    auto run = ChildProcess::start({"velunor", arguments, environment, home_ / logName, {}});
    ASSERT_TRUE(run) << run.error();
    const auto ended = run->waitForExit(deadlineIn(std::chrono::seconds(60)));
    ASSERT_TRUE(ended) << log(*run);
    EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 2) << c.what << ": " << log(*run);
    std::ifstream file(home_ / logName);
    const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(written.starts_with(c.line)) << c.what << ": " << written;
  }
  EXPECT_TRUE(tray_.registered.empty());
}

// Forced onto X11 in a Wayland session, velunor runs among the session's
// X11 programs, whose windows alone hear its key: its setup's welcome says
// so, rather than promising whatever app is in front. The session's X11
// server (XWayland) is stood in for by an X server of the test's own,
// which serves X11 programs the same way.
TEST_P(VelunorSession, OnWaylandOnX11ItsSetupPromisesTheKeyOnlyInX11Programs) {
  if (desktop().waylandDisplay().empty()) GTEST_SKIP() << "an X11 session";
  if (GetParam() != Installation::built) GTEST_SKIP() << "the build's program says the same";
  int ready[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  ::fcntl(ready[0], F_SETFL, O_NONBLOCK);
  auto server = ChildProcess::start(
      {"Xvfb",
       {"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"},
       desktop().childEnvironment(),
       home_ / "xvfb.log",
       {{ready[1], 3}}});
  ::close(ready[1]);
  ASSERT_TRUE(server) << server.error();
  // The server writes its display's number once it takes connections.
  std::string number;
  bool written = false;
  const guint watch = g_unix_fd_add(
      ready[0], static_cast<GIOCondition>(G_IO_IN | G_IO_HUP),
      [](gint, GIOCondition, gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  ASSERT_TRUE(runUntil([&] {
    char buffer[16];
    while (true) {
      const ssize_t got = ::read(ready[0], buffer, sizeof buffer);
      if (got <= 0) break;
      number.append(buffer, static_cast<std::size_t>(got));
    }
    written = number.find('\n') != std::string::npos;
    return written || server->hasExited();
  }));
  g_source_remove(watch);
  ::close(ready[0]);
  ASSERT_TRUE(written) << server->failure("its display");
  number.resize(number.find('\n'));

  auto run = launch("x11-in-wayland.log", {{"DISPLAY", ":" + number}}, {"--platform=x11"});
  ASSERT_TRUE(run) << run.error();
  const auto shows = [&](std::string_view part) {
    return std::ranges::any_of(shownTexts(run->pid()),
                               [part](const std::string& text) { return text.find(part) != std::string::npos; });
  };
  ASSERT_TRUE(runUntil([&] { return shows("Talk instead of typing") || run->hasExited(); })) << log(*run);
  ASSERT_FALSE(run->hasExited()) << log(*run);
  EXPECT_TRUE(shows("into the X11 program you're in")) << log(*run);
  EXPECT_FALSE(shows("whatever app")) << log(*run);
  ::kill(run->pid(), SIGTERM);
  const auto ended = run->waitForExit(deadlineIn(std::chrono::seconds(60)));
  ASSERT_TRUE(ended) << log(*run);
  EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << log(*run);
  server->stop(deadlineIn(std::chrono::seconds(30)));
}

// A Wayland program cannot outlive its compositor: when it ends, velunor
// ends with it at once (its own line or the toolkit's, status 1), rather than hang
// or hold anything of the desktop's. Against a sway of the test's own, the
// session's own being shared by the other tests; in sway's run only, where
// the session's sway shows it runs here.
TEST_P(VelunorSession, OnWaylandItEndsWithItsCompositor) {
  if (desktop().compositor() != testing::DesktopSession::Compositor::sway) GTEST_SKIP() << "not a sway session";
  if (GetParam() != Installation::built) GTEST_SKIP() << "the build's program ends the same way";
  const auto folder = home_ / "own-sway";
  const auto runtime = folder / "runtime";
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  std::ofstream(folder / "config") << "xwayland disable\n";
  auto environment = desktop().childEnvironment();
  environment["XDG_RUNTIME_DIR"] = runtime.string();
  environment["HOME"] = folder.string();
  environment["WLR_BACKENDS"] = "headless";
  environment["WLR_LIBINPUT_NO_DEVICES"] = "1";
  environment["WLR_RENDERER"] = "pixman";
  environment["SWAYSOCK"] = (runtime / "ipc.sock").string();
  std::vector<std::string> command{"/usr/bin/sway", "-c", (folder / "config").string()};
  if (::geteuid() == 0) {
    // sway keeps no root: it runs as nobody, in folders nobody owns.
    for (const auto& path : {folder, runtime, folder / "config"})
      ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0) << path;
    command.insert(command.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  }
  // The wait wakes as sway makes its socket, or as it ends.
  GFile* watched = g_file_new_for_path(runtime.c_str());
  GFileMonitor* monitor = g_file_monitor_directory(watched, G_FILE_MONITOR_NONE, nullptr, nullptr);
  g_object_unref(watched);
  ASSERT_NE(monitor, nullptr);
  g_signal_connect(monitor, "changed", G_CALLBACK(+[](GFileMonitor*, GFile*, GFile*, GFileMonitorEvent) {}), nullptr);
  auto compositor = ChildProcess::start({"sway", command, environment, home_ / "own-sway.log", {}});
  ASSERT_TRUE(compositor) << compositor.error();
  const guint exitWatch = g_unix_fd_add(
      compositor->exitDescriptor(), G_IO_IN, [](gint, GIOCondition, gpointer) { return G_SOURCE_REMOVE; }, nullptr);
  const auto socket = runtime / "wayland-1";
  const bool listening = runUntil([&] { return std::filesystem::exists(socket) || compositor->hasExited(); });
  g_object_unref(monitor);
  if (!compositor->hasExited()) g_source_remove(exitWatch);
  ASSERT_TRUE(listening) << compositor->failure("its socket");
  ASSERT_FALSE(compositor->hasExited()) << compositor->failure("its socket");

  auto run = launch("ending.log", {{"WAYLAND_DISPLAY", socket.string()}, {"XDG_SESSION_TYPE", "wayland"}});
  ASSERT_TRUE(run) << run.error();
  ASSERT_TRUE(runUntil([&] { return showsFrame(run->pid(), "Velunor") || run->hasExited(); })) << log(*run);
  ASSERT_FALSE(run->hasExited()) << log(*run);
  ::kill(compositor->pid(), SIGKILL);
  const auto ended = run->waitForExit(deadlineIn(std::chrono::seconds(60)));
  ASSERT_TRUE(ended) << "velunor outlived its compositor " << log(*run);
  EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 1) << log(*run);
  std::ifstream file(home_ / "ending.log");
  const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Its own line, as its connection found the compositor gone, or the
  // toolkit's, as its own did first: reading or writing.
  EXPECT_TRUE(written.find("velunor: the Wayland compositor has ended, and velunor with it\n") != std::string::npos ||
              written.find("Error reading events from display") != std::string::npos ||
              written.find("Error flushing display") != std::string::npos)
      << written;
}

// On sway, whose screen a client can copy, the setup window as the
// compositor shows it: a picture with more than its background in it,
// taken once sway has mapped the window (it has drawn a frame).
TEST_P(VelunorSession, OnSwayItsSetupWindowIsPictured) {
  if (desktop().compositor() != testing::DesktopSession::Compositor::sway) GTEST_SKIP() << "not a sway session";
  if (GetParam() != Installation::built) GTEST_SKIP() << "the build's windows are pictured";
  auto run = launch("sway.log");
  ASSERT_TRUE(run) << run.error();
  const auto ask = [&](const std::vector<std::string>& command, const std::string& logName) {
    auto child = ChildProcess::start({command.front(), command, desktop().childEnvironment(), home_ / logName, {}});
    if (!child) return false;
    const auto status = child->waitForExit(deadlineIn(std::chrono::seconds(30)));
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
  };
  // sway's control socket, as the session names it to its programs.
  const auto named = desktop().childEnvironment().find("SWAYSOCK");
  ASSERT_NE(named, desktop().childEnvironment().end());
  const std::string control = named->second;
  const auto tree = home_ / "tree.json";
  ASSERT_TRUE(runUntil([&] {
    if (run->hasExited()) return true;
    if (!ask({"/bin/sh", "-c", "swaymsg -s \"$0\" -t get_tree > \"$1\"", control, tree.string()}, "swaymsg.log"))
      return false;
    std::ifstream file(tree);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return text.find("\"app_id\": \"org.velunor.Velunor\"") != std::string::npos;
  })) << log(*run);
  ASSERT_FALSE(run->hasExited()) << log(*run);
  const auto folder = std::filesystem::path(VELUNOR_SCREENSHOTS_DIR) / "wayland";
  std::filesystem::create_directories(folder);
  const auto picture = folder / "setup-sway.png";
  ASSERT_TRUE(ask({"grim", picture.string()}, "grim.log")) << "grim";
  cairo_surface_t* image = cairo_image_surface_create_from_png(picture.c_str());
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  cairo_surface_flush(image);
  const auto* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  const int height = cairo_image_surface_get_height(image);
  std::set<std::uint32_t> colours;
  for (int row = 0; row < height && colours.size() < 3; row += 7)
    for (int column = 0; column < stride / 4 && colours.size() < 3; column += 7)
      colours.insert(reinterpret_cast<const std::uint32_t*>(data + row * stride)[column]);
  cairo_surface_destroy(image);
  EXPECT_GE(colours.size(), 3u) << "the picture is blank: " << picture;
  ::kill(run->pid(), SIGTERM);
  const auto ended = run->waitForExit(deadlineIn(std::chrono::seconds(60)));
  ASSERT_TRUE(ended) << log(*run);
  EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << log(*run);
}

INSTANTIATE_TEST_SUITE_P(Installations, VelunorSession, ::testing::Values(Installation::built, Installation::packaged),
                         [](const ::testing::TestParamInfo<Installation>& installation) {
                           return installation.param == Installation::built ? "Built" : "Packaged";
                         });

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
