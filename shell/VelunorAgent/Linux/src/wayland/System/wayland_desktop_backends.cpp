#include "VelunorAgent/Linux/wayland/System/wayland_desktop_backends.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "VelunorAgent/Linux/wayland/Execution/portal_keyboard_paste.hpp"
#include "VelunorAgent/Linux/wayland/Execution/virtual_keyboard_paste.hpp"
#include "VelunorAgent/Linux/kde/Tap/kglobalaccel_hold_keys.hpp"
#include "VelunorAgent/Linux/kde/Shortcuts/kglobalaccel_shortcuts.hpp"
#include "VelunorAgent/Linux/wayland/Tap/portal_hold_keys.hpp"
#include "VelunorAgent/Linux/wayland/Tap/unoffered_key_input.hpp"
#include "VelunorAgent/Recording/tap_key_monitor.hpp"
#include "VelunorPlatform/Linux/wayland/Compositor/wayland_connection.hpp"
#include "common/System/session_backends.hpp"

namespace VelunorAgent::Linux::WaylandDesktopBackends {

namespace {

// The name of the process that listens at the compositor's socket (the
// kernel's short name of its program); none when it cannot be read.
std::optional<std::string> compositorProcess(const std::filesystem::path& socket) {
  sockaddr_un address{};
  if (socket.empty() || socket.native().size() >= sizeof address.sun_path) return std::nullopt;
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return std::nullopt;
  ucred peer{};
  socklen_t size = sizeof peer;
  const bool known = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid > 0;
  ::close(probe);
  if (!known) return std::nullopt;
  std::ifstream file("/proc/" + std::to_string(peer.pid) + "/comm");
  std::string name;
  if (!std::getline(file, name) || name.empty()) return std::nullopt;
  return name;
}

}  // namespace

std::expected<DesktopBackends, std::string> make(Desktop desktop) {
  auto backends = sessionBackends(desktop.sound, desktop.patience);
  if (!backends) return backends;
  // Asked once at the start: a compositor offers its globals for the
  // session. KDE's offers no virtual keyboard but its portal's remote
  // desktop, which starts without asking; GNOME's portal asks the person on
  // a dialog for every session, which a paste cannot wait for.
  auto compositor =
      desktop.compositor ? desktop.compositor : VelunorPlatform::Linux::WaylandConnection::connect(desktop.socket);
  auto keys = std::make_shared<VirtualKeyboardPaste>(std::move(compositor),
                                                     applicationNamer(desktop.workspace, backends->tree));
  if (keys->availability() == KeyboardPasteAvailability::available)
    backends->keyboardPaste = std::move(keys);
  else if (desktop.desktopNames.find("KDE") != std::string::npos)
    backends->keyboardPaste =
        std::make_shared<PortalKeyboardPaste>(applicationNamer(desktop.workspace, backends->tree));
  else
    backends->keyboardPaste = std::make_shared<UnofferedKeyboardPaste>();
  // A compositor tells no client of the keys and buttons pressed in
  // another's window, so there is nothing to count presses with: a field
  // known only by its window is checked by the window alone.
  backends->inputActivity = nullptr;
  // The hold key where the desktop has a shortcut service for it (Plasma's),
  // else where its portal offers global shortcuts; other sessions give a
  // client none. Only the shortcut service tells the other applications'
  // shortcuts.
  const auto heard = desktop.heard ? *desktop.heard : holdKeysHeard(desktop.socket, desktop.desktopNames);
  if (heard == HoldKeysHeard::byShortcutService) {
    backends->holdKeys = std::make_shared<KGlobalAccelHoldKeys>();
    backends->shortcuts = std::make_shared<KGlobalAccelShortcuts>();
  } else {
    if (heard == HoldKeysHeard::byPortal)
      backends->holdKeys = std::make_shared<PortalHoldKeys>();
    else
      backends->keyTap = std::make_shared<UnofferedKeyTap>();
    backends->shortcuts = std::make_shared<UnofferedSystemShortcuts>();
  }
  backends->keyMonitor = std::make_shared<TapKeyMonitor>(std::make_shared<UnofferedKeyTap>());
  return backends;
}

HoldKeysHeard holdKeysHeard(const std::filesystem::path& socket, std::string_view desktopNames) {
  if (hearsHoldKeys(socket, desktopNames)) return HoldKeysHeard::byShortcutService;
  return PortalHoldKeys::offered(desktopNames) ? HoldKeysHeard::byPortal : HoldKeysHeard::nowhere;
}

bool hearsHoldKeys(const std::filesystem::path& socket, std::string_view desktopNames) {
  // Plasma's shortcut service hears keys only because kwin hands them to
  // it; the service itself may run anywhere (the session bus starts it for
  // any program that asks where a KDE program is installed), and then it
  // takes a registration and never tells of a key. So the session decides:
  // kwin at the socket (kwin_wayland, or the wrapper that keeps its socket
  // across restarts), or, where the compositor's process cannot be told,
  // a desktop that names itself KDE.
  if (const auto compositor = compositorProcess(socket)) return compositor->starts_with("kwin_wayland");
  return desktopNames.find("KDE") != std::string_view::npos;
}

}  // namespace VelunorAgent::Linux::WaylandDesktopBackends
