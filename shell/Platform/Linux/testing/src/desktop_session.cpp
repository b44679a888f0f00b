#include "VelunorPlatform/Linux/testing/desktop_session.hpp"
#include "VelunorPlatform/Linux/testing/left_keys.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "VelunorPlatform/Linux/wayland/Compositor/virtual_keyboard.hpp"
#include "VelunorPlatform/Linux/testing/child_process.hpp"
#include "VelunorPlatform/Linux/testing/notification_server.hpp"
#include "session_bus.hpp"

namespace VelunorPlatform::Linux::testing {

namespace {

// A pipe whose ends close on exec; the child gets its end by number.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) == 0) {
      read = ends[0];
      write = ends[1];
    }
  }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  void closeRead() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  void closeWrite() {
    if (write >= 0) ::close(write);
    write = -1;
  }
};

std::string limitText() { return std::to_string(daemonStartLimit.count()) + " s"; }

std::string waitFailure(const ChildProcess& daemon, WaitResult result, const std::string& what) {
  if (result == WaitResult::exited) return daemon.failure("exited before " + what);
  return daemon.failure("did not " + what + " within " + limitText());
}

// Reads one line that the child writes to the pipe (its display or bus
// address), until the deadline.
std::expected<std::string, std::string> readLine(Pipe& pipe, const ChildProcess& daemon, const std::string& what,
                                                 Deadline deadline) {
  std::string text;
  while (text.find('\n') == std::string::npos) {
    const auto waited = waitReadable(pipe.read, daemon, deadline);
    if (waited != WaitResult::ready) return std::unexpected(waitFailure(daemon, waited, what));
    char buffer[256];
    const auto got = ::read(pipe.read, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::unexpected(daemon.failure("closed its pipe before it could " + what));
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text.substr(0, text.find('\n'));
}

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

bool makeFolder(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) return false;
  std::filesystem::permissions(path, std::filesystem::perms::owner_all, error);
  return !error;
}

// Waits until the listening socket at `path` takes a connection: its file
// appears (the folder's own inotify event), then it accepts.
std::expected<void, std::string> waitForSocket(const std::filesystem::path& path, const ChildProcess& daemon,
                                               Deadline deadline) {
  const std::string what = "listen on " + path.string();
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0) return std::unexpected(daemon.failure("could not be watched: " + std::string(std::strerror(errno))));
  ::inotify_add_watch(watch, path.parent_path().c_str(), IN_CREATE | IN_MOVED_TO);
  std::error_code error;
  while (!std::filesystem::exists(path, error)) {
    const auto waited = waitReadable(watch, daemon, deadline);
    if (waited != WaitResult::ready) {
      ::close(watch);
      return std::unexpected(waitFailure(daemon, waited, what));
    }
    char events[4096];
    while (::read(watch, events, sizeof events) > 0) {
    }
  }
  ::close(watch);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  while (true) {
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int connected = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int connectError = errno;
    ::close(probe);
    if (connected == 0) return {};
    // The file exists from the bind; the listen follows at once.
    if (connectError != ECONNREFUSED)
      return std::unexpected(daemon.failure("refused a connection: " + std::string(std::strerror(connectError))));
    if (daemon.hasExited()) return std::unexpected(daemon.failure("exited before it could " + what));
    if (std::chrono::steady_clock::now() > deadline)
      return std::unexpected(daemon.failure("did not " + what + " within " + limitText()));
    ::sched_yield();
  }
}

// Text for an XML element's content or attribute.
std::string xmlEscaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// A session bus that listens at `socket`, lets every program of the session
// send, receive and own anything, as a desktop's session bus does, and
// activates only what `services` holds.
std::string sessionBusConfiguration(const std::filesystem::path& socket, const std::filesystem::path& services) {
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>session</type>\n"
         "  <keep_umask/>\n"
         "  <listen>unix:path=" +
         xmlEscaped(socket.string()) +
         "</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <servicedir>" +
         xmlEscaped(services.string()) +
         "</servicedir>\n"
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n"
         "  <limit name=\"max_incoming_bytes\">1000000000</limit>\n"
         "  <limit name=\"max_outgoing_bytes\">1000000000</limit>\n"
         "  <limit name=\"max_message_size\">1000000000</limit>\n"
         "  <limit name=\"service_start_timeout\">120000</limit>\n"
         "  <limit name=\"auth_timeout\">240000</limit>\n"
         "  <limit name=\"max_completed_connections\">100000</limit>\n"
         "  <limit name=\"max_incomplete_connections\">10000</limit>\n"
         "  <limit name=\"max_connections_per_user\">100000</limit>\n"
         "  <limit name=\"max_pending_service_starts\">10000</limit>\n"
         "  <limit name=\"max_names_per_connection\">50000</limit>\n"
         "  <limit name=\"max_match_rules_per_connection\">50000</limit>\n"
         "  <limit name=\"max_replies_per_connection\">50000</limit>\n"
         "</busconfig>\n";
}

// The sound server's module that is the session's microphone, with its
// arguments: a source fed through a pipe.
std::vector<std::string> microphoneModule(const std::filesystem::path& pipe) {
  return {"module-pipe-source", "source_name=" + std::string(DesktopSession::microphoneSource), "file=" + pipe.string(),
          "format=s16le",       "rate=" + std::to_string(DesktopSession::microphoneRate),       "channels=1"};
}

}  // namespace

struct DesktopSession::Daemons {
  std::vector<ChildProcess> running;
  // A watcher that ends every daemon's group if this process dies without
  // stopping the session (a crashed test): each leader is killed with its
  // parent anyway, but what a leader started (the accessibility bus's own
  // bus daemon) is not. It learns each group on its standard input and,
  // when that input ends without "done", kills them all and removes the
  // session's folder.
  std::optional<ChildProcess> guard;
  int guardInput = -1;
  // sway's and mutter's headless seats have no device of their own: a
  // keyboard on it, as a person's desktop has, lets the compositor activate
  // the window it focuses. sway's is a virtual keyboard; mutter's comes
  // with a remote desktop session of its own, held by a bus connection.
  std::unique_ptr<VirtualKeyboard> seatKeyboard;
  std::optional<SessionBus> mutterKeyboard;

  void guardGroup(pid_t group) {
    if (guardInput < 0) return;
    const auto line = std::to_string(group) + "\n";
    [[maybe_unused]] const auto written = ::write(guardInput, line.data(), line.size());
  }
  void releaseGuard() {
    if (guardInput >= 0) {
      [[maybe_unused]] const auto written = ::write(guardInput, "done\n", 5);
      ::close(guardInput);
      guardInput = -1;
    }
    if (guard) guard->waitForExit(deadlineIn(daemonStartLimit));
    guard.reset();
  }
};

DesktopSession::DesktopSession() : daemons_(std::make_unique<Daemons>()) {}

std::expected<std::unique_ptr<DesktopSession>, std::string> DesktopSession::start() {
  std::unique_ptr<DesktopSession> session(new DesktopSession());
  if (auto started = session->startAll(std::nullopt); !started) {
    session->stop();
    return std::unexpected(started.error());
  }
  return session;
}

std::expected<std::unique_ptr<DesktopSession>, std::string> DesktopSession::startOn(std::string display) {
  if (display.empty()) return std::unexpected("desktop session: no X display named (DISPLAY is empty)");
  std::unique_ptr<DesktopSession> session(new DesktopSession());
  if (auto started = session->startAll(std::move(display)); !started) {
    session->stop();
    return std::unexpected(started.error());
  }
  return session;
}

std::expected<std::unique_ptr<DesktopSession>, std::string> DesktopSession::startWayland(Compositor compositor) {
  std::unique_ptr<DesktopSession> session(new DesktopSession());
  if (auto started = session->startAll(std::nullopt, compositor); !started) {
    session->stop();
    return std::unexpected(started.error());
  }
  return session;
}

std::optional<DesktopSession::Compositor> DesktopSession::compositorNamed(std::string_view name) {
  if (name == "kwin") return Compositor::kwin;
  if (name == "mutter") return Compositor::mutter;
  if (name == "sway") return Compositor::sway;
  return std::nullopt;
}

DesktopSession::~DesktopSession() { stop(); }

void DesktopSession::applyEnvironment() {
  static constexpr const char* forThisProcess[] = {"HOME",
                                                   "XDG_RUNTIME_DIR",
                                                   "XDG_DATA_HOME",
                                                   "XDG_CONFIG_HOME",
                                                   "XDG_CACHE_HOME",
                                                   "DISPLAY",
                                                   "DBUS_SESSION_BUS_ADDRESS",
                                                   "AT_SPI_BUS_ADDRESS",
                                                   "PULSE_SERVER",
                                                   "GSETTINGS_BACKEND",
                                                   "GDK_BACKEND",
                                                   "GTK_A11Y",
                                                   "GSK_RENDERER",
                                                   "LD_PRELOAD",
                                                   "NO_AT_BRIDGE",
                                                   "XAUTHORITY",
                                                   "WAYLAND_DISPLAY",
                                                   "XDG_SESSION_TYPE",
                                                   "SWAYSOCK"};
  for (const char* name : forThisProcess) {
    if (!savedEnvironment_.contains(name)) savedEnvironment_.emplace(name, variable(name));
    if (const auto found = environment_.find(name); found != environment_.end())
      ::setenv(name, found->second.c_str(), 1);
    else
      ::unsetenv(name);
  }
}

std::expected<void, std::string> DesktopSession::startAll(std::optional<std::string> existingDisplay,
                                                          std::optional<Compositor> compositor) {
  const auto base = std::filesystem::path(variable("TMPDIR").value_or("/tmp")) / "velunor-desktop-XXXXXX";
  std::string pattern = base.string();
  if (::mkdtemp(pattern.data()) == nullptr)
    return std::unexpected("desktop session: no folder under " + base.parent_path().string() + ": " +
                           std::strerror(errno));
  directory_ = pattern;
  runtimeDirectory_ = directory_ / "runtime";
  dataHome_ = directory_ / "data";
  configHome_ = directory_ / "config";
  for (const auto& folder : {directory_ / "home", runtimeDirectory_, dataHome_ / "applications", configHome_,
                             directory_ / "cache", directory_ / "tmp", runtimeDirectory_ / "pulse"})
    if (!makeFolder(folder)) return std::unexpected("desktop session: cannot make " + folder.string());

  environment_ = {
      {"PATH", variable("PATH").value_or("/usr/local/bin:/usr/bin:/bin")},
      {"LANG", "C.UTF-8"},
      {"HOME", (directory_ / "home").string()},
      {"XDG_RUNTIME_DIR", runtimeDirectory_.string()},
      {"XDG_DATA_HOME", dataHome_.string()},
      {"XDG_CONFIG_HOME", configHome_.string()},
      {"XDG_CACHE_HOME", (directory_ / "cache").string()},
      {"XDG_DATA_DIRS", "/usr/local/share:/usr/share"},
      // Settings in memory (no dconf daemon), X11 for GTK, its drawing
      // without GL, and its accessibility on the session's bus. GDK still
      // opens the software GL driver and lets it go before the process
      // ends, leaving what the driver keeps for good under a library the
      // leak checker can no longer name: kept loaded from the start, its
      // frames have a name (and GDK's input with GL turned off entirely
      // loses clicks on some of the setup window's buttons).
      {"GSETTINGS_BACKEND", "memory"},
      {"GDK_BACKEND", "x11"},
      {"GSK_RENDERER", "cairo"},
      {"LD_PRELOAD", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"},
      {"GTK_A11Y", "atspi"},
  };
  // The run's settings of the sanitizers and of the BLAS's idle threads.
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "OPENBLAS_THREAD_TIMEOUT"})
    if (auto value = variable(name)) environment_[name] = *value;
  // What the session's programs keep in temporary files (an office
  // program's pipes and folders, which it leaves behind) goes with the
  // session's folder.
  environment_["TMPDIR"] = (directory_ / "tmp").string();
  if (existingDisplay) {
    // The server's cookie is found where the person's own programs find
    // it: HOME changes to the session's below.
    if (auto authority = variable("XAUTHORITY"))
      environment_["XAUTHORITY"] = *authority;
    else if (auto home = variable("HOME");
             home && std::filesystem::exists(std::filesystem::path(*home) / ".Xauthority"))
      environment_["XAUTHORITY"] = (std::filesystem::path(*home) / ".Xauthority").string();
  }
  // The daemons' children that outlive their parents come to this process,
  // which reaps them when the session ends; so no member of a daemon's
  // group is left behind, even where process 1 reaps nothing.
  int reaper = 0;
  ::prctl(PR_GET_CHILD_SUBREAPER, &reaper);
  wasReaper_ = reaper != 0;
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  applyEnvironment();

  {
    Pipe input;
    auto guard = ChildProcess::start(
        {"session guard",
         {"/bin/sh", "-c",
          "groups=; while read -r group; do [ \"$group\" = done ] && exit 0; groups=\"$groups -$group\"; done; "
          "[ -n \"$groups\" ] && kill -KILL $groups; rm -rf \"$1\"",
          "session-guard", directory_.string()},
         environment_,
         logFor("session-guard"),
         {{input.read, 0}},
         false});
    if (!guard) return std::unexpected(guard.error());
    daemons_->guard.emplace(std::move(*guard));
    daemons_->guardInput = input.write;
    input.write = -1;
  }

  auto launchIn = [&](const std::map<std::string, std::string>& environment, const std::string& name,
                      std::vector<std::string> arguments,
                      std::vector<std::pair<int, int>> descriptors) -> std::expected<ChildProcess*, std::string> {
    auto child = ChildProcess::start({name, std::move(arguments), environment, logFor(name), std::move(descriptors)});
    if (!child) return std::unexpected(child.error());
    daemons_->guardGroup(child->pid());
    daemons_->running.push_back(std::move(*child));
    return &daemons_->running.back();
  };
  auto launch = [&](const std::string& name, std::vector<std::string> arguments,
                    std::vector<std::pair<int, int>> descriptors = {}) {
    return launchIn(environment_, name, std::move(arguments), std::move(descriptors));
  };

  // The X server, on the first free display; it writes the display's
  // number to the descriptor once it takes connections.
  if (compositor) {
    // Started once the session bus runs, which the compositors join.
  } else if (existingDisplay) {
    display_ = *existingDisplay;
    environment_["DISPLAY"] = display_;
  } else {
    Pipe pipe;
    auto xvfb =
        launch("Xvfb", {"Xvfb", "-displayfd", "3", "-screen", "0", "1440x900x24", "-nolisten", "tcp", "-noreset"},
               {{pipe.write, 3}});
    if (!xvfb) return std::unexpected(xvfb.error());
    pipe.closeWrite();
    auto number = readLine(pipe, **xvfb, "report its display", deadlineIn(daemonStartLimit));
    if (!number) return std::unexpected(number.error());
    display_ = ":" + *number;
    environment_["DISPLAY"] = display_;
  }

  // The session bus, at its usual place in the runtime folder; it writes its
  // address once it listens. Its configuration is the session's own: the
  // system's would let it start whatever service the machine has installed
  // (a notification daemon, the portals) when a program asks for a name no
  // test started, and what it started would outlive the session. Its only
  // service folder is the session's, which holds what a test puts there.
  {
    const auto configuration = directory_ / "session-bus.conf";
    if (!makeFolder(directory_ / "bus-services"))
      return std::unexpected("desktop session: cannot make " + (directory_ / "bus-services").string());
    std::ofstream(configuration) << sessionBusConfiguration(runtimeDirectory_ / "bus", directory_ / "bus-services");
    Pipe pipe;
    auto bus = launch(
        "dbus-daemon",
        {"dbus-daemon", "--config-file=" + configuration.string(), "--nofork", "--nosyslog", "--print-address=3"},
        {{pipe.write, 3}});
    if (!bus) return std::unexpected(bus.error());
    pipe.closeWrite();
    auto address = readLine(pipe, **bus, "print its address", deadlineIn(daemonStartLimit));
    if (!address) return std::unexpected(address.error());
    busAddress_ = *address;
    environment_["DBUS_SESSION_BUS_ADDRESS"] = busAddress_;
  }
  auto sessionBus = SessionBus::connect(busAddress_, deadlineIn(daemonStartLimit));
  if (!sessionBus) return std::unexpected("dbus-daemon: " + sessionBus.error());

  // The compositor, listening at a socket of the session's runtime folder;
  // ready once that socket takes a connection. Neither starts an X server.
  if (compositor) {
    waylandDisplay_ = "wayland-velunor";
    std::expected<ChildProcess*, std::string> started = std::unexpected<std::string>("no compositor");
    if (*compositor == Compositor::kwin) {
      // The installed program carries a file capability (to raise its own
      // limits) that a container without it refuses to run; a plain copy
      // runs without it.
      const auto program = directory_ / "kwin_wayland";
      std::error_code copyError;
      std::filesystem::copy_file("/usr/bin/kwin_wayland", program, copyError);
      if (copyError) return std::unexpected("kwin_wayland: cannot be copied: " + copyError.message());
      auto kwinEnvironment = environment_;
      kwinEnvironment["QT_QPA_PLATFORM"] = "offscreen";
      // Its global shortcut service (kglobalaccel, on the session bus) runs,
      // as in a Plasma session. The protocols it keeps for the clients a
      // desktop file authorises (synthetic input, the window list) are
      // offered to the tests' own clients, which have none.
      kwinEnvironment["KWIN_WAYLAND_NO_PERMISSION_CHECKS"] = "1";
      started = launchIn(kwinEnvironment, "kwin_wayland",
                         {program.string(), "--virtual", "--no-lockscreen", "--socket", waylandDisplay_, "--width",
                          "1280", "--height", "800"},
                         {});
    } else if (*compositor == Compositor::mutter) {
      started = launch("mutter", {"mutter", "--headless", "--wayland", "--no-x11", "--virtual-monitor", "1280x800",
                                  "--wayland-display=" + waylandDisplay_});
    } else {
      // sway names its socket itself (wayland-1 in a fresh runtime folder);
      // as another user it needs a runtime folder and home it owns.
      const auto swayFolder = directory_ / "sway";
      const auto swayRuntime = swayFolder / "runtime";
      if (!makeFolder(swayRuntime)) return std::unexpected("desktop session: cannot make " + swayRuntime.string());
      // Its windows float at the size they ask for, as on the X server's
      // desktop, rather than tiled to the whole output, without a border
      // of sway's, so that what sway's tree says of a window is its
      // surface's box.
      std::ofstream(swayFolder / "config") << "xwayland disable\nfor_window [app_id=\".*\"] floating enable\n"
                                              "for_window [title=\".*\"] floating enable\n"
                                              "default_border none\ndefault_floating_border none\n";
      auto swayEnvironment = environment_;
      swayEnvironment["XDG_RUNTIME_DIR"] = swayRuntime.string();
      swayEnvironment["HOME"] = swayFolder.string();
      swayEnvironment["WLR_BACKENDS"] = "headless";
      swayEnvironment["WLR_LIBINPUT_NO_DEVICES"] = "1";
      swayEnvironment["WLR_RENDERER"] = "pixman";
      // Its IPC socket, where the session's programs find it.
      const auto swaySocket = swayRuntime / "ipc.sock";
      swayEnvironment["SWAYSOCK"] = swaySocket.string();
      // A change of its layout applies at once, not once every client has
      // drawn for it, so that the tree it tells and the screen it shows
      // are the same while a test's own windows wait on the test.
      std::vector<std::string> command{"sway", "-D", "noatomic", "-c", (swayFolder / "config").string()};
      if (::geteuid() == 0) {
        std::error_code error;
        for (const auto& path : {swayFolder, swayRuntime, swayFolder / "config"})
          if (::chown(path.c_str(), 65534, 65534) != 0)
            return std::unexpected("desktop session: cannot give " + path.string() + " to nobody");
        // The session's folder is passed through on the way to its own.
        std::filesystem::permissions(directory_,
                                     std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                         std::filesystem::perms::others_exec,
                                     error);
        command.insert(command.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
      }
      started = launchIn(swayEnvironment, "sway", std::move(command), {});
      if (started) {
        if (auto listening = waitForSocket(swayRuntime / "wayland-1", **started, deadlineIn(daemonStartLimit));
            !listening)
          return std::unexpected(listening.error());
        waylandDisplay_ = (swayRuntime / "wayland-1").string();
        if (auto listening = waitForSocket(swaySocket, **started, deadlineIn(daemonStartLimit)); !listening)
          return std::unexpected(listening.error());
        environment_["SWAYSOCK"] = swaySocket.string();
        daemons_->seatKeyboard = VirtualKeyboard::connect(waylandDisplay_, daemonStartLimit);
        if (!daemons_->seatKeyboard) return std::unexpected((*started)->failure("gave its seat no keyboard"));
      }
    }
    if (!started) return std::unexpected(started.error());
    if (*compositor != Compositor::sway)
      if (auto listening = waitForSocket(runtimeDirectory_ / waylandDisplay_, **started, deadlineIn(daemonStartLimit));
          !listening)
        return std::unexpected(listening.error());
    if (*compositor == Compositor::mutter) {
      const auto deadline = deadlineIn(daemonStartLimit);
      const auto owned = sessionBus->waitForOwner("org.gnome.Mutter.RemoteDesktop", **started, deadline);
      if (owned != WaitResult::ready)
        return std::unexpected(waitFailure(**started, owned, "own org.gnome.Mutter.RemoteDesktop"));
      auto holder = SessionBus::connect(busAddress_, deadline);
      if (!holder) return std::unexpected("dbus-daemon: " + holder.error());
      if (auto held = holder->holdMutterKeyboard(deadline); !held)
        return std::unexpected((*started)->failure("gave its seat no keyboard: " + held.error()));
      daemons_->mutterKeyboard = std::move(*holder);
    }
    // kwin's shortcut service takes its bus name after the socket listens.
    if (*compositor == Compositor::kwin) {
      const auto owned = sessionBus->waitForOwner("org.kde.kglobalaccel", **started, deadlineIn(daemonStartLimit));
      if (owned != WaitResult::ready) return std::unexpected(waitFailure(**started, owned, "own org.kde.kglobalaccel"));
    }
    compositor_ = compositor;
    environment_["WAYLAND_DISPLAY"] = waylandDisplay_;
    environment_["XDG_SESSION_TYPE"] = "wayland";
    environment_["GDK_BACKEND"] = "wayland";
    environment_.erase("DISPLAY");
  }

  // The accessibility bus: its launcher owns org.a11y.Bus once its own bus
  // runs; the registry is started on that bus and answers once it is up.
  {
    // On an X server of the person's, the launcher would name its bus on
    // the server's root window, where the person's own accessibility bus is
    // named: it runs without the display, and the session's programs find
    // the bus by the variable.
    auto launcherEnvironment = environment_;
    if (existingDisplay) launcherEnvironment.erase("DISPLAY");
    auto launcher = launchIn(launcherEnvironment, "at-spi-bus-launcher",
                             {"/usr/libexec/at-spi-bus-launcher", "--launch-immediately", "--a11y=1"}, {});
    if (!launcher) return std::unexpected(launcher.error());
    const auto deadline = deadlineIn(daemonStartLimit);
    const auto owned = sessionBus->waitForOwner("org.a11y.Bus", **launcher, deadline);
    if (owned != WaitResult::ready) return std::unexpected(waitFailure(**launcher, owned, "own org.a11y.Bus"));
    auto address = sessionBus->accessibilityBusAddress(deadline);
    if (!address) return std::unexpected((*launcher)->failure("gave no bus address: " + address.error()));
    accessibilityBusAddress_ = *address;
    environment_["AT_SPI_BUS_ADDRESS"] = accessibilityBusAddress_;
    auto accessibilityBus = SessionBus::connect(accessibilityBusAddress_, deadline);
    if (!accessibilityBus)
      return std::unexpected((*launcher)->failure("runs a bus that refuses: " + accessibilityBus.error()));
    if (auto registry = accessibilityBus->startService("org.a11y.atspi.Registry", deadline); !registry)
      return std::unexpected("at-spi2-registryd did not start: " + registry.error() +
                             "; the launcher's log ends: " + logTail((*launcher)->log()));
  }

  // KDE's desktop portal, which a KDE session runs: its remote desktop is
  // how a program there sends keys into another's window. The portal's
  // front end picks the KDE back end by the session's desktop name.
  if (compositor == Compositor::kwin) {
    environment_["XDG_CURRENT_DESKTOP"] = "KDE";
    auto portalEnvironment = environment_;
    portalEnvironment["QT_QPA_PLATFORM"] = "wayland";
    const auto deadline = deadlineIn(daemonStartLimit);
    auto backend = launchIn(portalEnvironment, "xdg-desktop-portal-kde",
                            {"/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde"}, {});
    if (!backend) return std::unexpected(backend.error());
    if (const auto owned = sessionBus->waitForOwner("org.freedesktop.impl.portal.desktop.kde", **backend, deadline);
        owned != WaitResult::ready)
      return std::unexpected(waitFailure(**backend, owned, "own org.freedesktop.impl.portal.desktop.kde"));
    auto portal =
        launchIn(portalEnvironment, "xdg-desktop-portal", {"/usr/libexec/xdg-desktop-portal", "--replace"}, {});
    if (!portal) return std::unexpected(portal.error());
    if (const auto owned = sessionBus->waitForOwner("org.freedesktop.portal.Desktop", **portal, deadline);
        owned != WaitResult::ready)
      return std::unexpected(waitFailure(**portal, owned, "own org.freedesktop.portal.Desktop"));
  }

  // The sound server with the session's own devices and nothing else.
  {
    microphonePipe_ = directory_ / "microphone.pcm";
    const auto socket = runtimeDirectory_ / "pulse" / "native";
    const auto script = directory_ / "pulse.pa";
    std::ofstream pa(script);
    pa << "load-module module-null-sink sink_name=" << speakerSink << "\n"
       << "load-module";
    for (const auto& word : microphoneModule(microphonePipe_)) pa << " " << word;
    pa << "\n"
       << "load-module module-null-source source_name=" << secondSource << "\n"
       << "set-default-sink " << speakerSink << "\n"
       << "set-default-source " << microphoneSource
       << "\n"
       // Last: once it listens, everything above is loaded.
       << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket.string() << "\n";
    pa.close();
    auto pulse =
        launch("pulseaudio", {"pulseaudio", "-n", "-F", script.string(), "--daemonize=no", "--use-pid-file=no",
                              "--exit-idle-time=-1", "--realtime=no", "--high-priority=no", "--log-target=stderr"});
    if (!pulse) return std::unexpected(pulse.error());
    if (auto listening = waitForSocket(socket, **pulse, deadlineIn(daemonStartLimit)); !listening)
      return std::unexpected(listening.error());
    pulseServer_ = "unix:" + socket.string();
    environment_["PULSE_SERVER"] = pulseServer_;
  }

  // The Secret Service, its login collection made (or opened) with the
  // session's password, which it reads from its standard input.
  {
    keyringPassword_ = "velunor-test-keyring";
    Pipe password;
    auto keyring = launch("gnome-keyring-daemon",
                          {"gnome-keyring-daemon", "--foreground", "--components=secrets", "--unlock",
                           "--control-directory=" + (runtimeDirectory_ / "keyring").string()},
                          {{password.read, 0}});
    if (!keyring) return std::unexpected(keyring.error());
    password.closeRead();
    const auto written = ::write(password.write, keyringPassword_.data(), keyringPassword_.size());
    password.closeWrite();
    if (written != static_cast<ssize_t>(keyringPassword_.size()))
      return std::unexpected((*keyring)->failure("did not take its password"));
    const auto deadline = deadlineIn(daemonStartLimit);
    const auto owned = sessionBus->waitForOwner("org.freedesktop.secrets", **keyring, deadline);
    if (owned != WaitResult::ready)
      return std::unexpected(waitFailure(**keyring, owned, "own org.freedesktop.secrets"));
    auto unlocked = sessionBus->defaultCollectionUnlocked(deadline);
    if (!unlocked) return std::unexpected((*keyring)->failure("did not answer: " + unlocked.error()));
    if (!*unlocked) return std::unexpected((*keyring)->failure("left its default collection locked"));
  }

  applyEnvironment();
  return {};
}

void DesktopSession::stop() {
  if (stopped_) return;
  stopped_ = true;
  daemons_->seatKeyboard.reset();
  daemons_->mutterKeyboard.reset();
  while (!daemons_->running.empty()) {
    daemons_->running.back().stop(deadlineIn(daemonStartLimit));
    daemons_->running.pop_back();
  }
  daemons_->releaseGuard();
  for (const auto& [name, value] : savedEnvironment_) {
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, wasReaper_ ? 1 : 0);
  if (!directory_.empty()) {
    removeKeysMadeIn(directory_);
    std::error_code error;
    std::filesystem::remove_all(directory_, error);
  }
}

namespace {

// A well-known bus name: dot-separated elements of letters, digits, "_"
// and "-", none starting with a digit.
bool isBusName(const std::string& name) {
  if (name.empty() || name.size() > 255 || name.front() == '.' || name.back() == '.' ||
      name.find('.') == std::string::npos || name.find("..") != std::string::npos)
    return false;
  bool elementStart = true;
  for (const char c : name) {
    const bool digit = c >= '0' && c <= '9';
    const bool allowed = digit || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-' || c == '.';
    if (!allowed || (elementStart && digit)) return false;
    elementStart = c == '.';
  }
  return true;
}

// The path as one word of a service file's Exec line, which the bus splits
// as a shell would: single-quoted, a quote inside closed and escaped.
std::string execWord(const std::string& path) {
  std::string word = "'";
  for (const char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

}  // namespace

std::expected<void, std::string> DesktopSession::offerService(const std::string& name,
                                                              const std::filesystem::path& program) {
  if (!isBusName(name)) return std::unexpected("desktop session: not a bus name: " + name);
  if (program.string().find('\n') != std::string::npos || !program.is_absolute())
    return std::unexpected("desktop session: not a program's absolute path: " + program.string());
  {
    std::ofstream file(directory_ / "bus-services" / (name + ".service"));
    file << "[D-BUS Service]\nName=" << name << "\nExec=" << execWord(program.string()) << "\n";
    if (!file) return std::unexpected("desktop session: cannot write the service file of " + name);
  }
  const auto deadline = deadlineIn(daemonStartLimit);
  auto bus = SessionBus::connect(busAddress_, deadline);
  if (!bus) return std::unexpected("dbus-daemon: " + bus.error());
  return bus->reloadConfiguration(deadline);
}

std::expected<void, std::string> DesktopSession::withdrawService(const std::string& name) {
  if (!isBusName(name)) return std::unexpected("desktop session: not a bus name: " + name);
  std::error_code error;
  std::filesystem::remove(directory_ / "bus-services" / (name + ".service"), error);
  const auto deadline = deadlineIn(daemonStartLimit);
  auto bus = SessionBus::connect(busAddress_, deadline);
  if (!bus) return std::unexpected("dbus-daemon: " + bus.error());
  return bus->reloadConfiguration(deadline);
}

std::vector<pid_t> DesktopSession::processGroups() const {
  std::vector<pid_t> groups;
  for (const auto& daemon : daemons_->running) groups.push_back(daemon.pid());
  return groups;
}

std::expected<void, std::string> DesktopSession::unplugMicrophone() const {
  // The session's one pipe source is the microphone: it goes by its
  // module's name.
  return soundServerCommand({"unload-module", "module-pipe-source"});
}

std::expected<void, std::string> DesktopSession::plugInMicrophone() const {
  std::vector<std::string> load{"load-module"};
  std::ranges::copy(microphoneModule(microphonePipe_), std::back_inserter(load));
  if (auto loaded = soundServerCommand(load); !loaded) return loaded;
  return soundServerCommand({"set-default-source", std::string(microphoneSource)});
}

std::expected<void, std::string> DesktopSession::soundServerCommand(const std::vector<std::string>& command) const {
  std::vector<std::string> arguments{"pactl"};
  arguments.insert(arguments.end(), command.begin(), command.end());
  const auto log = directory_ / "pactl.log";
  std::error_code ignored;
  std::filesystem::remove(log, ignored);
  auto pactl = ChildProcess::start({"pactl", arguments, environment_, log, {}});
  if (!pactl) return std::unexpected("pactl: " + pactl.error());
  const auto status = pactl->waitForExit(deadlineIn(daemonStartLimit));
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
    return std::unexpected("pactl " + command.front() + " failed: " + logTail(log));
  return {};
}

std::filesystem::path DesktopSession::logFor(std::string_view program) const {
  return directory_ / (std::string(program) + ".log");
}

}  // namespace VelunorPlatform::Linux::testing

namespace VelunorPlatform::Linux::testing {

std::expected<std::unique_ptr<PrivateNotifications>, std::string> PrivateNotifications::start(
    const std::filesystem::path& folder) {
  if (!makeFolder(folder / "bus-services")) return std::unexpected("cannot make " + folder.string());
  const auto configuration = folder / "session-bus.conf";
  std::ofstream(configuration) << sessionBusConfiguration(folder / "bus", folder / "bus-services");
  Pipe pipe;
  std::map<std::string, std::string> environment;
  if (const auto path = variable("PATH")) environment["PATH"] = *path;
  auto bus = ChildProcess::start(
      {"dbus-daemon",
       {"dbus-daemon", "--config-file=" + configuration.string(), "--nofork", "--nosyslog", "--print-address=3"},
       environment,
       folder / "dbus-daemon.log",
       {{pipe.write, 3}}});
  if (!bus) return std::unexpected("dbus-daemon: " + bus.error());
  pipe.closeWrite();
  auto address = readLine(pipe, *bus, "print its address", deadlineIn(daemonStartLimit));
  if (!address) return std::unexpected("dbus-daemon: " + address.error());
  std::unique_ptr<PrivateNotifications> made(new PrivateNotifications(std::move(*bus), *address));
  auto server = NotificationServer::serve(made->address_);
  if (!server) return std::unexpected(server.error());
  made->server_ = std::move(*server);
  return made;
}

PrivateNotifications::~PrivateNotifications() {
  server_.reset();
  bus_.stop(deadlineIn(daemonStartLimit));
}

}  // namespace VelunorPlatform::Linux::testing
