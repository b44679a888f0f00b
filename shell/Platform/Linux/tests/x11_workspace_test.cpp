// The X11 workspace against the shared desktop: the test editor as the
// frontmost application, its name and end; desktop files as bundles; the
// screen saver's signal as the session's disruption.
#include <X11/Xlib.h>
#include <gio/gio.h>
#include <glib-unix.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "VelunorAgent/Linux/common/Accessibility/atspi_accessibility_tree.hpp"
#include "VelunorPlatform/Linux/common/Workspace/application_identity.hpp"
#include "VelunorPlatform/Linux/common/Workspace/desktop_workspace.hpp"
#include "VelunorPlatform/Linux/testing/child_process.hpp"
#include "VelunorPlatform/Linux/testing/session_user.hpp"
#include "VelunorPlatform/Linux/testing/test_editor.hpp"
#include "accessible_lookup.hpp"
#include "active_window_naming.hpp"
#include "bus_peer.hpp"
#include "desktop.hpp"
#include "desktop_changes.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

using testing::TestEditor;

// The active window is named none again after each test that names one.
struct ActiveWindowReset {
  ~ActiveWindowReset() { nameActiveWindow(0); }
};

TEST(DesktopWorkspace, TheActivatedEditorIsFrontmostUnderTheAccessibilityTreesIdUntilItQuits) {
  ActiveWindowReset reset;
  DesktopWorkspace workspace;
  // The frontmost process at each activation, as an observer sees it.
  std::vector<std::int32_t> activations;
  const auto token = workspace.events().watch(DesktopEvent::applicationActivated, [&] {
    const auto front = workspace.frontmostApplication();
    activations.push_back(front ? front->processIdentifier() : 0);
  });
  auto launched = TestEditor::launch(desktop());
  ASSERT_TRUE(launched) << launched.error();
  auto& editor = **launched;
  ASSERT_TRUE(editor.activate());
  nameActiveWindow(editor.window());
  ASSERT_TRUE(runUntil([&] { return std::ranges::find(activations, editor.pid()) != activations.end(); }))
      << "no activation named the editor";

  const auto front = workspace.frontmostApplication();
  ASSERT_TRUE(front);
  EXPECT_EQ(front->processIdentifier(), editor.pid());
  // One object for the process while it is held.
  const auto running = workspace.runningApplication(editor.pid());
  EXPECT_EQ(running, front);
  const auto tree = VelunorAgent::Linux::AtspiAccessibilityTree::connect({}, programsPatience);
  ASSERT_TRUE(tree) << "the accessibility bus";
  // The editor joins the accessibility bus in its own time.
  VelunorAgent::AccessibilityTree::Element application;
  ASSERT_TRUE(runUntil([&] { return static_cast<bool>(application = tree->application(editor.pid())); }));
  EXPECT_EQ(tree->applicationId(application), "linux.velunor-test-editor");
  EXPECT_EQ(running->bundleIdentifier(), tree->applicationId(application).value_or("(none)"));
  // It has no desktop file: its window's class names it, which GTK makes
  // the program's name.
  EXPECT_EQ(running->displayName(), "velunor-test-editor");
  EXPECT_EQ(running->desktopFile(), std::nullopt);
  const auto all = workspace.runningApplications();
  EXPECT_NE(std::ranges::find(all, running), all.end());

  // The same process's window named again is no new activation; another
  // process's is, and the events come in order.
  nameActiveWindow(editor.window());
  auto second = TestEditor::launch(desktop());
  ASSERT_TRUE(second) << second.error();
  nameActiveWindow((*second)->window());
  ASSERT_TRUE(runUntil([&] { return activations.back() == (*second)->pid(); }));
  EXPECT_EQ(activations, (std::vector<std::int32_t>{editor.pid(), (*second)->pid()}));
  EXPECT_NE(workspace.runningApplication((*second)->pid()), running);
  EXPECT_EQ(workspace.frontmostApplication(), workspace.runningApplication((*second)->pid()));
  ASSERT_EQ((*second)->quit().value_or(-1), 0);

  ASSERT_FALSE(running->isTerminated());
  std::vector<bool> told;
  const auto watch = running->watchTermination([&](bool terminated) { told.push_back(terminated); });
  EXPECT_EQ(told, std::vector<bool>{false});

  ASSERT_EQ(editor.quit().value_or(-1), 0);
  ASSERT_TRUE(runUntil([&] { return told.size() == 2; })) << "the end was never told";
  EXPECT_EQ(told, (std::vector<bool>{false, true}));
  EXPECT_TRUE(running->isTerminated());
  EXPECT_EQ(workspace.runningApplication(editor.pid()), nullptr);
  // The window named active is gone: nothing is frontmost.
  nameActiveWindow(editor.window());
  EXPECT_EQ(workspace.frontmostApplication(), nullptr);
  workspace.events().unwatch(token);
}

TEST(DesktopWorkspace, ThisProcessIsNamedByItsExecutableAndAPidOfNoProcessIsNoApplication) {
  DesktopWorkspace workspace;
  EXPECT_EQ(workspace.ownProcessIdentifier(), static_cast<std::int32_t>(::getpid()));
  const auto own = workspace.runningApplication(workspace.ownProcessIdentifier());
  ASSERT_TRUE(own);
  EXPECT_EQ(own->bundleIdentifier(), "linux.VelunorPlatformLinux-tests");
  EXPECT_EQ(own->displayName(), "VelunorPlatformLinux_tests");
  EXPECT_FALSE(own->isTerminated());
  for (const std::int32_t pid : {0, -1, 0x7fffffff}) EXPECT_EQ(workspace.runningApplication(pid), nullptr) << pid;
}

// A program started from a desktop file as the desktop's launcher starts
// one: the file and the process it started named in its environment, and
// the number given there (its own, or an ancestor's that it inherited).
// It echoes its input, so that a line back means it runs with that
// environment.
class LaunchedProgram {
 public:
  LaunchedProgram(const std::string& desktopFile, bool namesItself) {
    int input[2];
    int output[2];
    EXPECT_EQ(::pipe2(input, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(output, O_CLOEXEC), 0);
    input_ = input[1];
    output_ = output[0];
    const std::string named = namesItself ? "$$" : "1";
    auto started =
        testing::ChildProcess::start({"launched-program",
                                      {"/bin/sh", "-c", "exec env GIO_LAUNCHED_DESKTOP_FILE_PID=" + named + " cat"},
                                      {{"PATH", "/usr/bin:/bin"}, {"GIO_LAUNCHED_DESKTOP_FILE", desktopFile}},
                                      {},
                                      {{input[0], 0}, {output[1], 1}}});
    ::close(input[0]);
    ::close(output[1]);
    EXPECT_TRUE(started) << (started ? "" : started.error());
    if (!started) return;
    process_.emplace(std::move(*started));
    EXPECT_EQ(::write(input_, "up\n", 3), 3);
    const auto ready = testing::waitReadable(output_, *process_, testing::deadlineIn(TestEditor::answerLimit));
    EXPECT_EQ(ready, testing::WaitResult::ready) << "the program never echoed";
  }
  ~LaunchedProgram() {
    ::close(input_);
    ::close(output_);
  }
  std::int32_t pid() const { return process_ ? process_->pid() : 0; }

 private:
  int input_ = -1;
  int output_ = -1;
  std::optional<testing::ChildProcess> process_;
};

TEST(DesktopWorkspace, AProgramTheLauncherStartedIsNamedByItsDesktopFileAndItsChildrenByTheirProgram) {
  const auto file = desktop().dataHome() / "applications" / "velunor-test-workspace-launched.desktop";
  std::ofstream(file) << "[Desktop Entry]\nType=Application\nName=Launched notes\nExec=cat\nNoDisplay=true\n";
  DesktopWorkspace workspace;
  {
    LaunchedProgram launched(file.string(), true);
    const auto application = workspace.runningApplication(launched.pid());
    ASSERT_TRUE(application);
    EXPECT_EQ(application->bundleIdentifier(), "linux.velunor-test-workspace-launched");
    EXPECT_EQ(applicationIdentifier(launched.pid()), "velunor-test-workspace-launched");
    EXPECT_EQ(application->desktopFile(), file.string());
    EXPECT_EQ(application->displayName(), "Launched notes");
  }
  {
    LaunchedProgram inherited(file.string(), false);
    const auto application = workspace.runningApplication(inherited.pid());
    ASSERT_TRUE(application);
    EXPECT_EQ(application->bundleIdentifier(), "linux.cat");
    EXPECT_EQ(applicationIdentifier(inherited.pid()), "cat");
    EXPECT_EQ(application->displayName(), "cat");
  }
  std::filesystem::remove(file);
}

// A program of the distribution whose process runs another program's name
// (an interpreter's) or its own in lower case, started from a shell as a
// person starts one, not by the desktop's launcher: the name the bar
// gives it is its desktop file's, which its window names.
struct NamedProgram {
  std::string name;
  std::vector<std::string> arguments;
  std::string displayName;
};

std::ostream& operator<<(std::ostream& out, const NamedProgram& program) { return out << program.name; }

class ProgramName : public ::testing::TestWithParam<NamedProgram> {};

TEST_P(ProgramName, AProgramIsNamedByTheDesktopFileItsWindowNamesNotByItsProcess) {
  ActiveWindowReset reset;
  const auto& program = GetParam();
  DesktopWorkspace workspace;
  // The X server tells of each window mapped, which wakes the wait.
  std::optional<DesktopChanges> changes(std::in_place);
  auto environment = desktop().childEnvironment();
  environment["LANG"] = "C.UTF-8";
  auto started =
      testing::ChildProcess::start({program.name, program.arguments, environment, desktop().logFor(program.name), {}});
  ASSERT_TRUE(started) << started.error();
  auto user = testing::SessionUser::connect(desktop().display());
  ASSERT_TRUE(user) << user.error();
  const bool shown = runUntilStarted([&] { return (*user)->activate(started->pid(), ""); });
  changes.reset();
  ASSERT_TRUE(shown) << started->failure("its window never showed");
  ASSERT_TRUE(runUntil([&] {
    const auto front = workspace.frontmostApplication();
    return front && front->processIdentifier() == started->pid();
  }));
  const auto application = workspace.frontmostApplication();
  // Its process is named otherwise.
  EXPECT_NE(executableName(started->pid()), program.displayName);
  EXPECT_EQ(application->displayName(), program.displayName);
  started->stop(testing::deadlineIn(TestEditor::answerLimit));
}

// Tilix names its desktop file by GTK's application id; Terminator, a
// Python program, by its window's class, in another case than its file's.
INSTANTIATE_TEST_SUITE_P(Terminals, ProgramName,
                         ::testing::Values(NamedProgram{"tilix", {"/usr/bin/tilix", "--new-process"}, "Tilix"},
                                           NamedProgram{"terminator", {"/usr/bin/terminator", "-u"}, "Terminator"}),
                         [](const auto& info) { return info.param.name; });

TEST(DesktopWorkspace, AnApplicationIdIsNamedInReverseDnsFormUnderLinuxWhenItIsNotInItAlready) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"org.gnome.TextEditor", "org.gnome.TextEditor"},
      {"org.example.Notes-2", "org.example.Notes-2"},
      {"velunor-test-editor", "linux.velunor-test-editor"},
      {"firefox-esr", "linux.firefox-esr"},
      {"my_app", "linux.my-app"},
      {"org..example", "linux.org.example"},
      {".hidden.", "linux.hidden"},
      {"gnome text editor", "linux.gnome-text-editor"},
      {"Grüße", "linux.Gr----e"},
      {std::string(249, 'a'), "linux." + std::string(249, 'a')},
      {std::string(250, 'a'), std::nullopt},
      {"", std::nullopt},
      {"...", std::nullopt},
  };
  for (const auto& [id, expected] : cases) EXPECT_EQ(bundleIdentifierOf(id), expected) << id;
  // A shaped name leads back to the id it came from.
  EXPECT_EQ(applicationIdsOf("linux.firefox-esr"), (std::vector<std::string>{"linux.firefox-esr", "firefox-esr"}));
  EXPECT_EQ(applicationIdsOf("org.gnome.TextEditor"), std::vector<std::string>{"org.gnome.TextEditor"});
}

// A folder of desktop files the test writes.
class DesktopFiles {
 public:
  explicit DesktopFiles(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
  }
  ~DesktopFiles() {
    std::error_code ignored;
    for (const auto& file : written_) std::filesystem::remove(file, ignored);
  }
  std::string write(const std::string& name, const std::string& text) {
    const auto path = folder_ / name;
    std::ofstream(path) << text;
    written_.push_back(path);
    return path.string();
  }

 private:
  std::filesystem::path folder_;
  std::vector<std::filesystem::path> written_;
};

TEST(DesktopWorkspace, ADesktopFilesEntryIsItsIdAndName) {
  struct Case {
    const char* file;
    std::string text;
    std::optional<ApplicationEntry> expected;
  };
  const Case cases[] = {
      {"org.example.Notes.desktop",
       "[Desktop Entry]\nType=Application\nName=Notes\nName[de]=Notizen\nExec=/usr/bin/notes --new %U\n",
       ApplicationEntry{"org.example.Notes", "Notes"}},
      {"quoted.desktop", "[Desktop Entry]\nType=Application\nName=Q\nTryExec=q-run\nExec=\"/opt/q app/q\" %f\n",
       ApplicationEntry{"linux.quoted", "Q"}},
      {"nameless.desktop", "[Desktop Entry]\nType=Application\nExec=nameless\n",
       ApplicationEntry{"linux.nameless", std::nullopt}},
      {"link.desktop", "[Desktop Entry]\nType=Link\nName=A page\nURL=https://example.com/\n", std::nullopt},
      {"no-group.desktop", "[Something Else]\nType=Application\nName=X\n", std::nullopt},
      {"text.desktop", "just some words, no entry at all\n", std::nullopt},
      {"binary.desktop",
       std::string("\x7f"
                   "ELF\x02\x01\x01\0\0\0",
                   10),
       std::nullopt},
  };
  DesktopWorkspace workspace;
  DesktopFiles files(desktop().directory() / "workspace-desktop-files");
  for (const auto& entry : cases) {
    const auto path = files.write(entry.file, entry.text);
    EXPECT_EQ(workspace.applicationEntry(path), entry.expected) << entry.file;
  }
  const auto folder = desktop().directory() / "workspace-desktop-files";
  for (const auto& location : {folder / "missing.desktop", folder, std::filesystem::path("/dev/zero")})
    EXPECT_EQ(workspace.applicationEntry(location.string()), std::nullopt) << location;
}

TEST(DesktopWorkspace, AnInstalledApplicationsLocationIsItsDesktopFileWhoseIdIsTheOneAskedFor) {
  // The database may have been read before the file was written: it hears
  // of it from its file monitor, whose news comes through this context.
  GAppInfoMonitor* monitor = g_app_info_monitor_get();
  DesktopFiles files(desktop().dataHome() / "applications");
  const auto path = files.write("velunor-test-workspace-notes.desktop",
                                "[Desktop Entry]\nType=Application\nName=Workspace notes\nExec=true\nNoDisplay=true\n");
  DesktopWorkspace workspace;
  ASSERT_TRUE(runUntil([&] { return workspace.urlForApplication("velunor-test-workspace-notes").has_value(); }));
  EXPECT_EQ(workspace.urlForApplication("velunor-test-workspace-notes"), path);
  // Under the name the rest of the system knows it by.
  EXPECT_EQ(workspace.urlForApplication("linux.velunor-test-workspace-notes"), path);
  const auto entry = workspace.applicationEntry(path);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->identifier, "linux.velunor-test-workspace-notes");
  EXPECT_EQ(entry->name, "Workspace notes");
  for (const std::string_view id : {"velunor-test-no-such-application", "", "../velunor-test-workspace-notes", "linux.",
                                    "linux.../velunor-test-workspace-notes"})
    EXPECT_EQ(workspace.urlForApplication(id), std::nullopt) << id;
  g_object_unref(monitor);
}

TEST(DesktopWorkspace, TheScreenSaverTurningOnIsTheSessionResigningAndTurningOffIsNothing) {
  DesktopWorkspace workspace;
  int resigned = 0;
  int slept = 0;
  auto& events = workspace.events();
  const auto resignation = events.watch(DesktopEvent::screenLocked, [&] { ++resigned; });
  const auto sleep = events.watch(DesktopEvent::willSleep, [&] { ++slept; });
  // The workspace's subscription is on the process's session connection:
  // a round trip on it after the subscription means the bus has it.
  GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(shared, nullptr);
  GVariant* id =
      g_dbus_connection_call_sync(shared, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "GetId", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  ASSERT_NE(id, nullptr);
  g_variant_unref(id);
  g_object_unref(shared);

  BusPeer screenSaver;
  ASSERT_TRUE(screenSaver.own("org.freedesktop.ScreenSaver"));
  for (const gboolean active : {gboolean{FALSE}, gboolean{TRUE}}) {
    g_dbus_connection_emit_signal(screenSaver.connection(), nullptr, "/org/freedesktop/ScreenSaver",
                                  "org.freedesktop.ScreenSaver", "ActiveChanged", g_variant_new("(b)", active),
                                  nullptr);
  }
  g_dbus_connection_flush_sync(screenSaver.connection(), nullptr, nullptr);
  ASSERT_TRUE(runUntil([&] { return resigned > 0; })) << "the screen saver's signal was never heard";
  // The bus keeps one sender's signals in order: the "off" came first.
  EXPECT_EQ(resigned, 1);
  EXPECT_EQ(slept, 0);
  events.unwatch(resignation);
  events.unwatch(sleep);
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
