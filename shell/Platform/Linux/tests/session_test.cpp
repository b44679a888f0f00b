#include <X11/Xlib.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <csignal>
#include <set>

#include "VelunorPlatform/Linux/testing/child_process.hpp"
#include "VelunorPlatform/Linux/testing/desktop_session.hpp"
#include "VelunorPlatform/Linux/testing/test_editor.hpp"
#include "desktop.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

using testing::DesktopSession;

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string("(unset)") : std::string(value);
}

TEST(DesktopSession, ItsDisplayIsTheSizeAskedForAndTheProcessNamesTheSession) {
  auto& session = desktop();
  EXPECT_EQ(variable("DISPLAY"), session.display());
  EXPECT_EQ(variable("DBUS_SESSION_BUS_ADDRESS"), session.busAddress());
  EXPECT_EQ(variable("PULSE_SERVER"), session.pulseServer());
  EXPECT_EQ(variable("XDG_RUNTIME_DIR"), session.runtimeDirectory().string());
  EXPECT_EQ(variable("XDG_DATA_HOME"), session.dataHome().string());
  Display* display = XOpenDisplay(session.display().c_str());
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(DisplayWidth(display, 0), 1440);
  EXPECT_EQ(DisplayHeight(display, 0), 900);
  EXPECT_EQ(DefaultDepth(display, 0), 24);
  XCloseDisplay(display);
  // The microphone's samples go into a pipe that the sound server reads.
  struct stat pipe {};
  ASSERT_EQ(::stat(session.microphonePipe().c_str(), &pipe), 0);
  EXPECT_TRUE(S_ISFIFO(pipe.st_mode));
  EXPECT_TRUE(std::filesystem::is_directory(session.keyringDirectory()));
}

// Every daemon and what it started (the accessibility bus's own bus daemon
// and registry, the editor) ends with the session, and the environment is
// as it was before.
TEST(DesktopSession, StoppingItLeavesNoMemberOfAnyOfItsProcessGroups) {
  const auto displayBefore = variable("DISPLAY");
  auto started = DesktopSession::start();
  ASSERT_TRUE(started) << started.error();
  auto& session = **started;
  EXPECT_NE(session.display(), displayBefore);
  auto groups = session.processGroups();
  ASSERT_EQ(groups.size(), 5u);
  auto editor = testing::TestEditor::launch(session);
  ASSERT_TRUE(editor) << editor.error();
  groups.push_back((*editor)->pid());
  std::size_t members = 0;
  for (const pid_t group : groups) members += testing::liveMembersOfGroup(group).size();
  EXPECT_GE(members, groups.size() + 2) << "the accessibility bus and its registry share the launcher's group";

  editor->reset();
  session.stop();
  for (const pid_t group : groups) EXPECT_EQ(testing::liveMembersOfGroup(group), std::vector<pid_t>{}) << group;
  EXPECT_TRUE(session.processGroups().empty());
  EXPECT_EQ(variable("DISPLAY"), displayBefore);
  EXPECT_FALSE(std::filesystem::exists(session.directory()));
}

// The names a bus would start a service for on request, as it lists them.
std::set<std::string> activatableNames(const std::string& address) {
  std::set<std::string> names;
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (bus == nullptr) {
    ADD_FAILURE() << address << ": " << error->message;
    g_error_free(error);
    return names;
  }
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "ListActivatableNames", nullptr,
                                                G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (reply == nullptr) {
    ADD_FAILURE() << "ListActivatableNames: " << error->message;
    g_error_free(error);
  } else {
    GVariantIter* iter = nullptr;
    const gchar* name = nullptr;
    g_variant_get(reply, "(as)", &iter);
    while (g_variant_iter_loop(iter, "&s", &name)) names.insert(name);
    g_variant_iter_free(iter);
    g_variant_unref(reply);
  }
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return names;
}

// The session's buses start no service the machine has installed (the
// session bus would start a notification daemon or the portals when a
// program asks for their names, and they would outlive the session): the
// session bus activates nothing, the accessibility bus only its registry.
TEST(DesktopSession, ItsBusesActivateNoServiceOfTheMachinesButTheRegistry) {
  auto& session = desktop();
  EXPECT_EQ(activatableNames(session.busAddress()), (std::set<std::string>{"org.freedesktop.DBus"}));
  EXPECT_EQ(activatableNames(session.accessibilityBusAddress()),
            (std::set<std::string>{"org.freedesktop.DBus", "org.a11y.atspi.Registry"}));
}

// The accessibility bus a server's root window names (as a launcher on
// that display names it); empty when it names none.
std::string rootAccessibilityBus(const std::string& name) {
  Display* display = XOpenDisplay(name.c_str());
  if (display == nullptr) return "(no server)";
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string bus;
  if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "AT_SPI_BUS", False), 0, 1024, False,
                         AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    bus.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  XCloseDisplay(display);
  return bus;
}

// On a person's own X server the session brings everything but the server:
// its programs show there, the server's root window still names the
// person's accessibility bus, and the server outlives the session.
TEST(DesktopSession, ASessionOnAServerThatRunsUsesItAndLeavesItAsItWas) {
  auto& own = desktop();
  const auto busBefore = rootAccessibilityBus(own.display());
  {
    auto started = DesktopSession::startOn(own.display());
    ASSERT_TRUE(started) << started.error();
    auto& session = **started;
    EXPECT_EQ(session.display(), own.display());
    EXPECT_EQ(variable("DISPLAY"), own.display());
    EXPECT_NE(session.busAddress(), own.busAddress());
    EXPECT_NE(session.accessibilityBusAddress(), own.accessibilityBusAddress());
    EXPECT_EQ(variable("AT_SPI_BUS_ADDRESS"), session.accessibilityBusAddress());
    EXPECT_EQ(session.processGroups().size(), 4u) << "no X server of its own";
    auto editor = testing::TestEditor::launch(session);
    ASSERT_TRUE(editor) << editor.error();
    // Its window is on the server and takes the keyboard there.
    if (auto active = (*editor)->activate(); !active) ADD_FAILURE() << active.error();
    editor->reset();
  }
  EXPECT_EQ(rootAccessibilityBus(own.display()), busBefore);
  EXPECT_EQ(variable("DBUS_SESSION_BUS_ADDRESS"), own.busAddress());
  Display* display = XOpenDisplay(own.display().c_str());
  EXPECT_NE(display, nullptr) << "the server ended with the session";
  if (display != nullptr) XCloseDisplay(display);
  const auto unnamed = DesktopSession::startOn("");
  ASSERT_FALSE(unnamed);
  EXPECT_NE(unnamed.error().find("no X display"), std::string::npos);
}

std::vector<pid_t> childrenOf(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& process : testing::runningProcesses())
    if (process.parent == parent) children.push_back(process.pid);
  return children;
}

// A session whose process dies without stopping it (a test that crashed)
// still leaves nothing behind: every daemon's group ends, and its folder
// goes.
TEST(DesktopSession, ASessionWhoseProcessDiesTakesItsDaemonsWithIt) {
  const auto folder = desktop().directory() / "crash";
  std::filesystem::create_directories(folder);
  const auto started = folder / "started";
  ::mkfifo(started.c_str(), 0600);
  const int reader = ::open(started.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  auto runner = testing::ChildProcess::start({"velunor-desktop-session",
                                              {VELUNOR_DESKTOP_SESSION_RUNNER, "sh", "-c",
                                               "echo \"$XDG_RUNTIME_DIR\" > \"$0\"; exec sleep 600", started.string()},
                                              desktop().childEnvironment(),
                                              folder / "runner.log",
                                              {}});
  ASSERT_TRUE(runner) << runner.error();
  ASSERT_EQ(testing::waitReadable(reader, *runner, testing::deadlineIn(testing::daemonStartLimit)),
            testing::WaitResult::ready)
      << runner->failure("its command never ran");
  char line[512] = {};
  ASSERT_GT(::read(reader, line, sizeof line - 1), 0);
  ::close(reader);
  const auto sessionFolder = std::filesystem::path(std::string(line, std::strlen(line) - 1)).parent_path();
  EXPECT_TRUE(std::filesystem::exists(sessionFolder));

  std::vector<pid_t> members;
  for (const pid_t child : childrenOf(runner->pid()))
    for (const pid_t member : testing::liveMembersOfGroup(child)) members.push_back(member);
  ASSERT_GE(members.size(), 8u) << "five daemons, the bus and registry of the accessibility bus, the command";
  std::vector<int> exits;
  for (const pid_t member : members) exits.push_back(static_cast<int>(::syscall(SYS_pidfd_open, member, 0)));

  ::kill(runner->pid(), SIGKILL);
  EXPECT_TRUE(runner->waitForExit(testing::deadlineIn(testing::daemonStartLimit)));
  const auto deadline = testing::deadlineIn(testing::daemonStartLimit);
  for (std::size_t i = 0; i < members.size(); ++i) {
    pollfd entry{exits[i], POLLIN, 0};
    EXPECT_EQ(::poll(&entry, 1, testing::millisecondsUntil(deadline)), 1) << "process " << members[i] << " is left";
    ::close(exits[i]);
  }
  // The folder goes last, after the groups.
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ::inotify_add_watch(watch, sessionFolder.parent_path().c_str(), IN_DELETE | IN_MOVED_FROM);
  while (std::filesystem::exists(sessionFolder)) {
    pollfd entry{watch, POLLIN, 0};
    if (::poll(&entry, 1, testing::millisecondsUntil(deadline)) <= 0) break;
    char events[4096];
    while (::read(watch, events, sizeof events) > 0) {
    }
  }
  ::close(watch);
  EXPECT_FALSE(std::filesystem::exists(sessionFolder));
}

TEST(DesktopSession, AProgramThatDoesNotGetReadyFailsWithItsNameAndItsLog) {
  const auto log = std::filesystem::temp_directory_path() / ("velunor-session-test-" + std::to_string(::getpid()));
  auto child = testing::ChildProcess::start(
      {"stubborn", {"/bin/sh", "-c", "echo starting up; echo cannot find its socket; exit 3"}, {}, log, {}});
  ASSERT_TRUE(child) << child.error();
  int never[2];
  ASSERT_EQ(::pipe(never), 0);
  EXPECT_EQ(testing::waitReadable(never[0], *child, testing::deadlineIn(testing::daemonStartLimit)),
            testing::WaitResult::exited);
  EXPECT_EQ(child->failure("exited before it listened"),
            "stubborn exited before it listened; its log ends: starting up | cannot find its socket");
  EXPECT_EQ(child->waitForExit(testing::deadlineIn(testing::daemonStartLimit)), std::optional<int>(3 << 8));
  ::close(never[0]);
  ::close(never[1]);
  std::filesystem::remove(log);
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
