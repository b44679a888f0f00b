// The application on a Linux session: its windows drawn by GTK, the
// status item and notices over the session bus, other applications over
// the accessibility bus, the microphones over the sound server, secrets in
// the Secret Service, launch at login as an autostart entry, the same on
// X11 and on Wayland. What differs is the windowing system's: on X11 keys
// over XInput 2 and XTest, the clipboard and the active window from the X
// server; on Wayland what its compositor offers a client. One process per
// session: a second launch brings the first forward and ends.

#include <glib.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <expected>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorAgent/Linux/common/Microphone/pulse_server.hpp"
#include "VelunorAgent/Linux/wayland/System/wayland_desktop_backends.hpp"
#include "VelunorAgent/Linux/wayland/Tap/unoffered_key_input.hpp"
#include "VelunorAgent/Linux/x11/System/x11_desktop_backends.hpp"
#include "VelunorAgent/System/package_installation.hpp"
#include "VelunorApp/app_delegate.hpp"
#include "VelunorApp/velunor_application.hpp"
#include "VelunorCore/generated/protocol_values_objects.hpp"
#include "VelunorPlatform/Application/system_application.hpp"
#include "VelunorPlatform/Defaults/file_user_defaults.hpp"
#include "VelunorPlatform/Fonts/font_manager.hpp"
#include "VelunorPlatform/Linux/common/Accessibility/toolkit_own_accessibility.hpp"
#include "VelunorPlatform/Linux/common/Accessibility/unspoken_announcer.hpp"
#include "VelunorPlatform/Linux/common/Application/single_instance.hpp"
#include "VelunorPlatform/Linux/common/Locale/system_locale.hpp"
#include "VelunorPlatform/Linux/common/Autostart/xdg_autostart.hpp"
#include "VelunorPlatform/Linux/common/Authentication/service_authentication.hpp"
#include "VelunorPlatform/Linux/common/Files/system_files.hpp"
#include "VelunorPlatform/Linux/common/Host/host.hpp"
#include "VelunorPlatform/Linux/common/Network/url_loading.hpp"
#include "VelunorPlatform/Linux/common/Notifications/freedesktop_notification_center.hpp"
#include "VelunorPlatform/Linux/wayland/Compositor/wayland_connection.hpp"
#include "VelunorPlatform/Linux/wayland/Pasteboard/data_control_pasteboard.hpp"
#include "VelunorPlatform/Linux/wayland/Pasteboard/unoffered_pasteboard.hpp"
#include "VelunorPlatform/Linux/x11/Pasteboard/x11_pasteboard.hpp"
#include "VelunorPlatform/Linux/common/Security/secret_service_store.hpp"
#include "VelunorPlatform/Linux/common/ServiceManagement/embedded_service_start.hpp"
#include "VelunorPlatform/Linux/common/ServiceManagement/desktop_entry.hpp"
#include "VelunorPlatform/Linux/common/Sounds/theme_system_sounds.hpp"
#include "VelunorPlatform/Linux/common/StatusItem/status_notifier_tray.hpp"
#include "VelunorPlatform/Linux/common/Threads/main_loop.hpp"
#include "VelunorPlatform/Linux/common/Workspace/desktop_settings.hpp"
#include "VelunorPlatform/Linux/wayland/Workspace/wayland_active_windows.hpp"
#include "VelunorPlatform/Linux/common/Workspace/desktop_workspace.hpp"
#include "VelunorPlatform/Locale/user_locale.hpp"
#include "VelunorPlatform/Linux/common/Log/glib_error.hpp"
#include "VelunorPlatform/Symbols/drawn_symbols.hpp"
#include "VelunorPlatform/Threads/host_clock.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Views/Gtk/gtk_windows.hpp"
#include "VelunorShellPorts/backup_mark.hpp"
#include "desktops.hpp"

namespace VelunorApp::Programs {

namespace {

// The words this desktop's texts take: its settings app where Velunor can
// open it at a panel, else a desktop's plain words with no settings action.
// On Wayland, where no key a person presses reaches a recording, the words
// that say so where a key would be recorded, and on a session that lets no
// application hear a held key, the words that say so where the key is
// chosen.
VelunorCore::Vocabulary vocabularyOf(VelunorPlatform::Linux::DesktopSettingsApp app, bool wayland,
                                     VelunorAgent::Linux::WaylandDesktopBackends::HoldKeysHeard heard) {
  using VelunorAgent::Linux::WaylandDesktopBackends::HoldKeysHeard;
  using VelunorPlatform::Linux::DesktopSettingsApp;
  if (wayland) {
    // A Wayland session hears a talk key only as one of the desktop's
    // global shortcuts (Plasma's shortcut service, or the desktop portal's),
    // which take no modifier alone: their keys are offered even where the
    // session lacks Plasma's System Settings, or the key page would offer
    // only keys that can never be heard. Through the portal, the words are
    // the desktop's own.
    switch (heard) {
      case HoldKeysHeard::byShortcutService:
        return VelunorCore::Vocabulary::kdeGlobalShortcuts;
      case HoldKeysHeard::byPortal:
        if (app == DesktopSettingsApp::gnome) return VelunorCore::Vocabulary::gnomeGlobalShortcuts;
        if (app == DesktopSettingsApp::kde) return VelunorCore::Vocabulary::kdeGlobalShortcuts;
        return VelunorCore::Vocabulary::xdgDesktopGlobalShortcuts;
      case HoldKeysHeard::nowhere:
        break;
    }
    return app == DesktopSettingsApp::gnome ? VelunorCore::Vocabulary::gnomeWithoutGlobalKeys
                                            : VelunorCore::Vocabulary::xdgDesktopWithoutGlobalKeys;
  }
  switch (app) {
    case DesktopSettingsApp::gnome:
      return VelunorCore::Vocabulary::gnome;
    case DesktopSettingsApp::kde:
      return VelunorCore::Vocabulary::kde;
    case DesktopSettingsApp::none:
      break;
  }
  return VelunorCore::Vocabulary::xdgDesktop;
}

// The line that says once what this Wayland session does not offer, and
// how dictated text reaches other applications there.
std::string unavailableOnWayland(const std::vector<std::string>& missing, bool pastes) {
  std::string line = "on this Wayland session ";
  for (std::size_t index = 0; index < missing.size(); ++index) {
    if (index > 0) line += index + 1 == missing.size() ? " and " : ", ";
    line += missing[index];
  }
  line += missing.size() == 1 ? " is" : " are";
  line += " not available; dictated text is written through the accessibility bus";
  if (pastes) line += " or pasted";
  return line;
}

// Whether the compositor takes a connection at its socket.
bool compositorAnswers(const std::filesystem::path& socket) {
  sockaddr_un address{};
  if (socket.native().size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  const bool connected = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(probe);
  return connected;
}

// What the session is, asked once at the start: its windowing system, the
// desktops it names, its compositor's socket and whether a key held there
// can be heard.
struct SessionFacts {
  bool wayland = false;
  std::string desktopNames;
  std::optional<std::filesystem::path> socket;
  VelunorAgent::Linux::WaylandDesktopBackends::HoldKeysHeard heard =
      VelunorAgent::Linux::WaylandDesktopBackends::HoldKeysHeard::nowhere;
};

// The session's facts read, the process named for the desktop and the
// core's texts told what the session offers.
SessionFacts readSession(VelunorPlatform::Linux::WindowingSystem system, bool amongX11Programs) {
  using VelunorPlatform::Linux::WindowingSystem;
  SessionFacts facts;
  facts.wayland = system == WindowingSystem::wayland;
  // The windows' class (WM_CLASS) and, on Wayland, their application id, by
  // which the desktop's docks and task bars match them to the menu's entry.
  g_set_prgname(std::string(VelunorPlatform::Linux::applicationId).c_str());
  // The toolkit draws on the system chosen, not on an X server that a
  // compositor runs beside itself for X programs.
  ::setenv("GDK_BACKEND", facts.wayland ? "wayland" : "x11", 1);
  facts.desktopNames = std::getenv("XDG_CURRENT_DESKTOP") != nullptr ? std::getenv("XDG_CURRENT_DESKTOP") : "";
  facts.socket = facts.wayland
                     ? VelunorPlatform::Linux::waylandSocket(VelunorPlatform::Linux::SessionVariables::ofThisProcess())
                     : std::nullopt;
  // Asked once: the answer may wait on the desktop portal.
  using VelunorAgent::Linux::WaylandDesktopBackends::HoldKeysHeard;
  facts.heard = facts.socket
                    ? VelunorAgent::Linux::WaylandDesktopBackends::holdKeysHeard(*facts.socket, facts.desktopNames)
                    : HoldKeysHeard::nowhere;
  VelunorCore::useVocabulary(vocabularyOf(VelunorPlatform::Linux::sessionSettingsApp(), facts.wayland, facts.heard));
  // No text promises a key in any app where only X11 programs' windows hear it.
  VelunorCore::useX11ProgramsOnly(amongX11Programs);
  return facts;
}

// The clipboard a paste borrows and, on Wayland, the compositor it is
// reached through.
struct SessionClipboard {
  std::unique_ptr<VelunorPlatform::Pasteboard> pasteboard;
  std::filesystem::path waylandSocket;
  // The process's one connection to the compositor beside the toolkit's,
  // shared by the clipboard, the workspace and the paste keystroke.
  std::shared_ptr<VelunorPlatform::Linux::WaylandConnection> compositor;
  bool offered = true;
};

// The clipboard connected on the session's windowing system; nothing, with
// the line that says why, where its server does not answer.
std::optional<SessionClipboard> connectClipboard(const SessionFacts& facts) {
  SessionClipboard clipboard;
  if (facts.wayland) {
    const auto& socket = facts.socket;
    if (!socket || !compositorAnswers(*socket)) {
      std::cerr << "velunor: the Wayland compositor does not answer at "
                << (socket ? socket->string() : std::string("its socket")) << "\n";
      return std::nullopt;
    }
    clipboard.waylandSocket = *socket;
    clipboard.compositor = VelunorPlatform::Linux::WaylandConnection::connect(*socket);
    // A Wayland program cannot outlive its compositor: once it has ended,
    // velunor ends at once, from the connection's own thread, as the
    // toolkit would once its main loop next reads its own connection, which
    // with a talk key held was seen to come seconds late.
    // What is held is not written, and nothing is kept: the clipboard goes
    // with the compositor. A compositor that still takes connections
    // dropped only this one, and the toolkit's is left to tell.
    if (clipboard.compositor)
      clipboard.compositor->whenCompositorGone([socket = *socket] {
        if (compositorAnswers(socket)) return;
        static constexpr char line[] = "velunor: the Wayland compositor has ended, and velunor with it\n";
        [[maybe_unused]] const auto wrote = ::write(STDERR_FILENO, line, sizeof line - 1);
        ::_exit(1);
      });
    // The clipboard without a focused window, where the compositor offers it.
    clipboard.pasteboard = VelunorPlatform::Linux::DataControlPasteboard::connect(clipboard.compositor);
    clipboard.offered = clipboard.pasteboard != nullptr;
    if (!clipboard.pasteboard) clipboard.pasteboard = std::make_unique<VelunorPlatform::Linux::UnofferedPasteboard>();
  } else {
    clipboard.pasteboard = VelunorPlatform::Linux::X11Pasteboard::connect("");
    if (!clipboard.pasteboard) {
      std::cerr << "velunor: the X server does not answer, or has no XFixes\n";
      return std::nullopt;
    }
  }
  return clipboard;
}

// The dictation's backends on the session's windowing system; on Wayland
// the line that says once what the session does not offer, and the core's
// texts told whether a paste can insert.
std::expected<VelunorAgent::DesktopBackends, std::string> desktopBackends(
    const SessionFacts& facts, const SessionClipboard& clipboard, VelunorAgent::Linux::PulseServer& sound,
    VelunorPlatform::Linux::DesktopWorkspace& workspace) {
  using VelunorAgent::Linux::WaylandDesktopBackends::HoldKeysHeard;
  auto backends =
      facts.wayland
          ? VelunorAgent::Linux::WaylandDesktopBackends::make(
                {sound, clipboard.waylandSocket, workspace, facts.desktopNames, facts.heard, clipboard.compositor})
          : VelunorAgent::Linux::X11DesktopBackends::make({"", sound, workspace});
  if (backends && facts.wayland) {
    const bool keystroke =
        dynamic_cast<VelunorAgent::Linux::UnofferedKeyboardPaste*>(backends->keyboardPaste.get()) == nullptr;
    std::vector<std::string> missing;
    if (facts.heard == HoldKeysHeard::nowhere) missing.emplace_back("the hold key");
    if (!keystroke) missing.emplace_back("the paste keystroke");
    if (!clipboard.offered) missing.emplace_back("the clipboard");
    if (!missing.empty())
      std::cerr << "velunor: " << unavailableOnWayland(missing, keystroke && clipboard.offered) << "\n";
    // Without both no text offers the clipboard to insert with.
    VelunorCore::usePastes(keystroke && clipboard.offered);
  }
  return backends;
}

// The embedded service, when the origin is its own and it does not answer,
// started for the person rather than left for them to find.
void startEmbeddedService(const VelunorPlatform::ApplicationInformation& info) {
  if (!VelunorApp::AppDelegate::serviceAuthority(info)) return;
  VelunorPlatform::Linux::embedded_service_start::startIfRefused(
      info.value<std::string>(VelunorApp::AppDelegate::apiOriginKey).value_or(""),
      [](std::optional<std::string> failure) {
        if (failure) std::cerr << "velunor: " << *failure << "\n";
      });
}

// The application made on its delegate, with the window a later launch or
// a missing tray shows, and run on the main loop until it quits, then let
// go of; its exit status.
int runUntilQuit(VelunorPlatform::SystemApplication& application, VelunorPlatform::MainQueue& queue,
                 std::shared_ptr<VelunorApp::AppDelegate> delegate, VelunorPlatform::ProcessFontManager& fonts,
                 VelunorPlatform::Linux::StatusNotifierTray& statusTray, std::function<void()>& showApplicationWindow) {
  showApplicationWindow = [weak = std::weak_ptr<VelunorApp::AppDelegate>(delegate)] {
    if (const auto kept = weak.lock()) kept->showApplicationWindow();
  };
  // Without a tray the status menu cannot be opened: its window is shown
  // instead, at start and whenever the tray goes.
  statusTray.setTrayHandler([&](bool shownInTray) {
    // The core's texts send the person to the tray only where there is one.
    VelunorCore::useItemShown(shownInTray);
    if (!shownInTray) showApplicationWindow();
  });
  std::optional<VelunorApp::VelunorApplication> app;
  app.emplace(application, std::move(delegate), fonts,
              VelunorDesignTokens::ResourceCandidates{std::nullopt, std::nullopt, programFolder()});
  VelunorPlatform::Linux::MainLoop loop(queue);
  const int status = application.run([&] { loop.run(); });
  // Letting go of the app lets go of the core, which returns once the
  // core's threads have ended and released what the desktop lent them. The
  // app's parts and those threads hand their last work to the main queue as
  // they end: it runs while the desktop's objects it touches are still here,
  // not as the queue itself ends after them.
  statusTray.setTrayHandler({});
  showApplicationWindow = {};
  app.reset();
  while (queue.poll() > 0) {
  }
  return status;
}

// The application made on this desktop's parts and run; its exit status.
int runApplication(const SessionFacts& facts, VelunorPlatform::MainQueue& queue,
                   VelunorPlatform::SystemApplication& application, SessionClipboard& clipboard,
                   VelunorPlatform::DrawnSymbols& symbols, VelunorPlatform::Views::Gtk::GtkWindows& windows,
                   std::function<void()>& showApplicationWindow) {
  VelunorPlatform::FileUserDefaults defaults(defaultsFile(application));
  auto& log = VelunorPlatform::Linux::desktopJournal();
  VelunorPlatform::RealTimeHostClock clock;
  VelunorPlatform::Linux::Host host;

  std::optional<VelunorPlatform::Linux::DesktopWorkspace> workspaceOf;
  if (facts.wayland)
    workspaceOf.emplace(VelunorPlatform::Linux::ActiveWindowOpener(
        [compositor = clipboard.compositor](std::function<void()> activated) {
          return VelunorPlatform::Linux::openWaylandActiveWindow(compositor, std::move(activated));
        }));
  else
    workspaceOf.emplace();
  auto& workspace = *workspaceOf;

  VelunorAgent::Linux::PulseServer sound(queue);
  auto backends = desktopBackends(facts, clipboard, sound, workspace);
  if (!backends) {
    std::cerr << "velunor: " << backends.error() << "\n";
    return 2;
  }

  VelunorPlatform::Linux::FreedesktopNotificationCenter notifications;
  // The person's keyring holds the device key's item, the key that seals
  // the device key, and the sign-in.
  VelunorPlatform::Linux::SecretServiceStore secrets;
  // Sign-in is the service's own, at the origin the bundle names.
  const auto& info = application.information();
  VelunorPlatform::Linux::ServiceAuthentication authentication(
      secrets, clock, info.value<std::string>(VelunorApp::AppDelegate::apiOriginKey).value_or(""),
      VelunorApp::AppDelegate::serviceAuthority(info));
  startEmbeddedService(info);
  VelunorPlatform::Linux::URLLoading urlLoading;
  VelunorPlatform::Linux::SystemFiles files;
  VelunorPlatform::Linux::ToolkitOwnAccessibility ownAccessibility;
  VelunorPlatform::Linux::UnspokenAnnouncer announcer;
  VelunorPlatform::Linux::ThemeSystemSounds sounds;
  const auto folder = programFolder().value_or(std::filesystem::path("."));
  VelunorPlatform::Linux::XdgAutostart autostart(folder / "velunor",
                                                 VelunorPlatform::Linux::XdgAutostart::userConfigHome());
  VelunorPlatform::ProcessFontManager fonts;
  VelunorPlatform::Linux::StatusNotifierTray statusTray(symbols);

  auto delegate = std::make_shared<VelunorApp::AppDelegate>(
      VelunorApp::AppPlatform{application,
                              defaults,
                              notifications,
                              log,
                              std::make_shared<VelunorPlatform::Linux::SystemLocale>(),
                              authentication,
                              urlLoading,
                              // The package manager brings the updates, so
                              // the program's own update service stays off.
                              std::make_shared<VelunorShellSupport::DisabledUpdates>(),
                              {std::move(*backends), workspace, *clipboard.pasteboard, clock, host, queue},
                              {secrets, files, queue},
                              windows,
                              ownAccessibility,
                              announcer,
                              sounds,
                              autostart,
                              statusTray,
                              symbols,
                              // The package put it where it lives: it never moves.
                              [] { return std::make_shared<VelunorAgent::PackageInstallation>(); }});
  return runUntilQuit(application, queue, std::move(delegate), fonts, statusTray, showApplicationWindow);
}

}  // namespace

int runOnLinuxDesktop(VelunorPlatform::Linux::WindowingSystem system, bool amongX11Programs) {
  const SessionFacts facts = readSession(system, amongX11Programs);
  VelunorPlatform::MainQueue queue;
  VelunorPlatform::SystemApplication application(queue, informationPathKeys());
  // Asked before the toolkit opens the display, which would end the process
  // with its own message and status where no server answers.
  auto clipboard = connectClipboard(facts);
  if (!clipboard) return 2;
  VelunorPlatform::DrawnSymbols symbols;
  VelunorPlatform::Views::Gtk::GtkWindows windows(&symbols);

  // The window a person is shown who starts velunor again, or whose desktop
  // has no tray to open it from; there once the application is.
  std::function<void()> showApplicationWindow;
  VelunorPlatform::Linux::SingleInstance instance("org.velunor.Velunor", [&](const std::string& activationToken) {
    // The focus is the later launch's to give: its token comes with it.
    windows.presentNextWith(activationToken);
    if (showApplicationWindow) showApplicationWindow();
  });
  if (instance.claim(windows.activationToken()) == VelunorPlatform::Linux::SingleInstance::Claim::forwarded) return 0;
  return runApplication(facts, queue, application, *clipboard, symbols, windows, showApplicationWindow);
}

}  // namespace VelunorApp::Programs
