// The workspace of a Wayland session against the shared desktop when it
// runs on a compositor that names its active window to a client: sway over
// its IPC socket, kwin through its window list. The test editor's windows
// are the applications made active. Skipped elsewhere. And the
// accessibility bus's word of GTK 3 windows activated, where the
// compositor activates the windows it shows (kwin, mutter).
#include <atspi/atspi.h>
#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <expected>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Linux/common/Application/windowing_system.hpp"
#include "VelunorPlatform/Linux/wayland/Compositor/wayland_connection.hpp"
#include "VelunorPlatform/Linux/wayland/Workspace/wayland_active_windows.hpp"
#include "VelunorPlatform/Linux/common/Workspace/desktop_workspace.hpp"
#include "VelunorPlatform/Linux/testing/child_process.hpp"
#include "VelunorPlatform/Linux/testing/session_user.hpp"
#include "VelunorPlatform/Linux/testing/test_editor.hpp"
#include "accessible_lookup.hpp"
#include "desktop.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

using testing::ChildProcess;
using testing::DesktopSession;
using testing::TestEditor;

// The session's active window as the application opens it, over a
// connection of the test's own to the compositor, made without waiting for
// it.
ActiveWindowOpener overTheCompositor() {
  return [compositor = WaylandConnection::connect(waylandSocket(SessionVariables::ofThisProcess()).value_or(""))](
             std::function<void()> activated) { return openWaylandActiveWindow(compositor, std::move(activated)); };
}

// A process the test stopped runs again when the test ends, whatever its
// end.
struct Resumed {
  pid_t pid;
  ~Resumed() { ::kill(pid, SIGCONT); }
};

// What kwin's window list says of the active window, and kwin's own last
// words: what a failed wait for an activation shows of the compositor.
std::string kwinSays(ActiveWindow* windowList) {
  if (desktop().compositor() != DesktopSession::Compositor::kwin) return {};
  std::string line;
  if (windowList != nullptr) {
    const auto active = windowList->activePid();
    line += "; kwin's window list names " + (active ? std::to_string(*active) : std::string("no process")) + " active";
  }
  const auto tail = testing::logTail(desktop().logFor("kwin_wayland"));
  if (!tail.empty()) line += "; kwin's log ends: " + tail;
  return line;
}

// The processes named in turn (0: none), and what kwin says.
std::string namedSoFar(const std::vector<std::int32_t>& activations, ActiveWindow* windowList = nullptr) {
  std::string line = "named in turn:";
  for (const auto pid : activations) line += " " + std::to_string(pid);
  return line + kwinSays(windowList);
}

// The person at the session, who brings a window forward; none where the
// session offers none (mutter).
std::unique_ptr<testing::SessionUser> personIfAny() {
  auto user = testing::SessionUser::connect(desktop());
  return user ? std::move(*user) : nullptr;
}

// Makes the process's window the active one as a person's click does,
// once it shows. A busy machine's kwin may show a new window without
// making it active (the pointer enters it, the keyboard stays with the
// window before), and a person then clicks it. Without a person, what the
// compositor did by itself stands.
bool broughtForward(testing::SessionUser* person, pid_t pid) {
  return person == nullptr || runUntilStarted([&] { return person->activate(pid, ""); });
}

bool namesActiveWindow() {
  const auto compositor = desktop().compositor();
  return compositor == DesktopSession::Compositor::sway || compositor == DesktopSession::Compositor::kwin;
}

// A new window is made active by the compositor, as a person's click
// makes it: each editor in turn is the frontmost application, each
// activation is told once and in order, and the one left when the other
// quits is frontmost again.
TEST(WaylandWorkspace, TheEditorTheCompositorActivatedIsFrontmostAndEachActivationIsTold) {
  if (!namesActiveWindow()) GTEST_SKIP() << "no compositor that names its active window";
  const auto person = personIfAny();
  ASSERT_TRUE(person) << "the session has no person to bring a window forward";
  DesktopWorkspace workspace(overTheCompositor());
  std::vector<std::int32_t> activations;
  const auto token = workspace.events().watch(DesktopEvent::applicationActivated, [&] {
    const auto front = workspace.frontmostApplication();
    activations.push_back(front ? front->processIdentifier() : 0);
  });
  auto first = TestEditor::launch(desktop());
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(broughtForward(person.get(), (*first)->pid())) << "the editor's window never showed";
  ASSERT_TRUE(runUntil([&] { return !activations.empty() && activations.back() == (*first)->pid(); }))
      << "the editor " << (*first)->pid() << " was never named activated; " << namedSoFar(activations);
  const auto front = workspace.frontmostApplication();
  ASSERT_TRUE(front);
  EXPECT_EQ(front->processIdentifier(), (*first)->pid());
  EXPECT_EQ(front->bundleIdentifier(), "linux.velunor-test-editor");

  auto second = TestEditor::launch(desktop());
  ASSERT_TRUE(second) << second.error();
  ASSERT_TRUE(broughtForward(person.get(), (*second)->pid())) << "the second editor's window never showed";
  ASSERT_TRUE(runUntil([&] { return activations.back() == (*second)->pid(); }))
      << "the editor " << (*second)->pid() << " was never named activated; " << namedSoFar(activations);
  EXPECT_EQ(workspace.frontmostApplication()->processIdentifier(), (*second)->pid());

  EXPECT_EQ((*second)->quit().value_or(-1), 0);
  ASSERT_TRUE(runUntil([&] { return activations.back() == (*first)->pid(); }))
      << "the editor " << (*first)->pid() << " was never named again; " << namedSoFar(activations);
  EXPECT_EQ(activations, (std::vector<std::int32_t>{(*first)->pid(), (*second)->pid(), (*first)->pid()}));
  EXPECT_EQ((*first)->quit().value_or(-1), 0);
  workspace.events().unwatch(token);
}

// A compositor that answers a new connection only after a while (a busy
// machine's kwin took seconds) holds up nothing and is not given up on:
// the workspace opens at once while kwin is stopped, and once kwin runs
// again its window list names the editor it activates.
TEST(WaylandWorkspace, AKwinThatAnswersLateStillNamesTheEditorItActivates) {
  if (desktop().compositor() != DesktopSession::Compositor::kwin) GTEST_SKIP() << "not a kwin session";
  std::optional<pid_t> kwin;
  for (const pid_t group : desktop().processGroups()) {
    std::ifstream comm("/proc/" + std::to_string(group) + "/comm");
    std::string name;
    if (std::getline(comm, name) && name == "kwin_wayland") kwin = group;
  }
  ASSERT_TRUE(kwin) << "the session runs no kwin_wayland";
  ASSERT_EQ(::kill(*kwin, SIGSTOP), 0);
  const Resumed resumed{*kwin};
  DesktopWorkspace workspace(overTheCompositor());
  std::vector<std::int32_t> activations;
  const auto token = workspace.events().watch(DesktopEvent::applicationActivated, [&] {
    const auto front = workspace.frontmostApplication();
    activations.push_back(front ? front->processIdentifier() : 0);
  });
  EXPECT_FALSE(workspace.frontmostApplication());
  ASSERT_EQ(::kill(*kwin, SIGCONT), 0);
  const auto person = personIfAny();
  ASSERT_TRUE(person) << "the session has no person to bring a window forward";
  auto editor = TestEditor::launch(desktop());
  ASSERT_TRUE(editor) << editor.error();
  ASSERT_TRUE(broughtForward(person.get(), (*editor)->pid())) << "the editor's window never showed";
  ASSERT_TRUE(runUntil([&] { return !activations.empty() && activations.back() == (*editor)->pid(); }))
      << "the editor " << (*editor)->pid() << " was never named activated; " << namedSoFar(activations);
  EXPECT_EQ((*editor)->quit().value_or(-1), 0);
  workspace.events().unwatch(token);
}

// A GTK 3 program of the distribution, yad, showing a window titled so
// until it is ended.
std::expected<ChildProcess, std::string> showGtk3Window(const std::string& title) {
  return ChildProcess::start({"yad",
                              {"/usr/bin/yad", "--title=" + title, "--text=" + title, "--button=OK:0"},
                              desktop().childEnvironment(),
                              desktop().logFor("yad"),
                              {}});
}

// Each GTK 3 window the compositor activates names its process, in turn
// and once each; when a GTK 4 window (the test editor, which tells the bus
// nothing of its activation) is activated after them, the last one's
// deactivation leaves none frontmost rather than it. Under kwin its window
// list says the editor was indeed activated; under mutter, which lists its
// windows to no client, the session's own choice is this one.
TEST(WaylandWorkspace, TheAccessibilityBusNamesEachActivatedGtk3WindowAndNoneOnceAGtk4OneIsActive) {
  const auto compositor = desktop().compositor();
  if (compositor != DesktopSession::Compositor::kwin && compositor != DesktopSession::Compositor::mutter)
    GTEST_SKIP() << "no compositor that activates the windows it shows for the accessibility bus to tell of";
  const bool kwin = compositor == DesktopSession::Compositor::kwin;
  const auto person = personIfAny();
  DesktopWorkspace workspace(kwin ? ActiveWindowOpener(openAccessibilityActiveWindow) : overTheCompositor());
  const auto witness =
      kwin ? openPlasmaActiveWindow(
                 WaylandConnection::connect(waylandSocket(SessionVariables::ofThisProcess()).value_or("")), {})
           : nullptr;
  std::vector<std::int32_t> activations;
  const auto token = workspace.events().watch(DesktopEvent::applicationActivated, [&] {
    const auto front = workspace.frontmostApplication();
    activations.push_back(front ? front->processIdentifier() : 0);
  });
  auto first = showGtk3Window("Velunor first");
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(broughtForward(person.get(), first->pid())) << first->failure("showed no window");
  ASSERT_TRUE(runUntil([&] { return !activations.empty() && activations.back() == first->pid(); }))
      << first->failure("was never named activated");
  auto second = showGtk3Window("Velunor second");
  ASSERT_TRUE(second) << second.error();
  ASSERT_TRUE(broughtForward(person.get(), second->pid())) << second->failure("showed no window");
  ASSERT_TRUE(runUntil([&] { return activations.back() == second->pid(); }))
      << second->failure("was never named activated");
  const auto front = workspace.frontmostApplication();
  ASSERT_TRUE(front);
  EXPECT_EQ(front->processIdentifier(), second->pid());
  EXPECT_EQ(front->bundleIdentifier(), "linux.yad");

  auto editor = TestEditor::launch(desktop());
  ASSERT_TRUE(editor) << editor.error();
  ASSERT_TRUE(broughtForward(person.get(), (*editor)->pid())) << "the editor's window never showed";
  ASSERT_TRUE(runUntil([&] {
    return workspace.frontmostApplication() == nullptr && (!witness || witness->activePid() == (*editor)->pid());
  })) << "the GTK 3 window stayed frontmost; the editor is "
      << (*editor)->pid() << ", " << namedSoFar(activations, witness.get());
  EXPECT_EQ(activations, (std::vector<std::int32_t>{first->pid(), second->pid()}));
  EXPECT_EQ((*editor)->quit().value_or(-1), 0);
  workspace.events().unwatch(token);
}

// The accessibility registry's process on this session's bus, as the bus
// names it; none when the bus does not say.
std::optional<pid_t> registryProcess() {
  DBusConnection* bus = atspi_get_a11y_bus();
  if (bus == nullptr) return std::nullopt;
  DBusMessage* call = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus", "GetConnectionUnixProcessID");
  const char* name = "org.a11y.atspi.Registry";
  dbus_message_append_args(call, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, DBUS_TIMEOUT_USE_DEFAULT, nullptr);
  dbus_message_unref(call);
  if (reply == nullptr) return std::nullopt;
  dbus_uint32_t pid = 0;
  const bool read = dbus_message_get_args(reply, nullptr, DBUS_TYPE_UINT32, &pid, DBUS_TYPE_INVALID);
  dbus_message_unref(reply);
  if (!read || pid == 0) return std::nullopt;
  return static_cast<pid_t>(pid);
}

// A GTK 3 application's accessibility bridge tells the bus nothing until
// the registry has answered it twice (its joining and the listeners it
// asks for), and a window that became active before then never tells of
// its activation. With the registry stopped while yad starts, yad's
// window is made active first (by kwin, or as a person's click makes it);
// once the registry answers, the window is
// still named, read from its state when its application came on the bus.
// On a busy machine yad's start and kwin's activation of its window may
// take longer than the bus's 25-second call time-out, past which yad's
// bridge gives up waiting for its joining: the registry, resumed, still
// takes it in, and the window is named all the same.
TEST(WaylandWorkspace, AGtk3WindowActiveBeforeItsApplicationCameOnTheBusIsNamed) {
  if (desktop().compositor() != DesktopSession::Compositor::kwin) GTEST_SKIP() << "not a kwin session";
  DesktopWorkspace workspace(openAccessibilityActiveWindow);
  const auto witness = openPlasmaActiveWindow(
      WaylandConnection::connect(waylandSocket(SessionVariables::ofThisProcess()).value_or("")), {});
  ASSERT_TRUE(witness);
  std::vector<std::int32_t> activations;
  const auto token = workspace.events().watch(DesktopEvent::applicationActivated, [&] {
    const auto front = workspace.frontmostApplication();
    activations.push_back(front ? front->processIdentifier() : 0);
  });
  const auto registry = registryProcess();
  ASSERT_TRUE(registry) << "the accessibility bus names no registry";
  ASSERT_EQ(::kill(*registry, SIGSTOP), 0);
  const Resumed resumed{*registry};
  const auto person = personIfAny();
  ASSERT_TRUE(person) << "the session has no person to bring a window forward";
  auto yad = showGtk3Window("Velunor early");
  ASSERT_TRUE(yad) << yad.error();
  // The activation is a program's start: it is waited for as long as one.
  ASSERT_TRUE(broughtForward(person.get(), yad->pid())) << yad->failure("showed no window");
  ASSERT_TRUE(runUntil([&] { return witness->activePid() == yad->pid(); }))
      << yad->failure("was never activated" + kwinSays(witness.get()));
  EXPECT_TRUE(activations.empty());
  ASSERT_EQ(::kill(*registry, SIGCONT), 0);
  ASSERT_TRUE(runUntil([&] { return !activations.empty() && activations.back() == yad->pid(); }))
      << yad->failure("was never named activated");
  EXPECT_EQ(activations, std::vector<std::int32_t>{yad->pid()});
  workspace.events().unwatch(token);
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
