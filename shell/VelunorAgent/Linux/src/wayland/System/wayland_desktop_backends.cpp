#include "VelunorAgent/Linux/wayland/System/wayland_desktop_backends.hpp"

#include <memory>

#include "VelunorAgent/Linux/wayland/Execution/portal_keyboard_paste.hpp"
#include "VelunorAgent/Linux/wayland/Execution/virtual_keyboard_paste.hpp"
#include "VelunorAgent/Linux/kde/Tap/kglobalaccel_key_tap.hpp"
#include "VelunorAgent/Linux/kde/Shortcuts/kglobalaccel_shortcuts.hpp"
#include "VelunorAgent/Linux/wayland/Tap/unoffered_key_input.hpp"
#include "VelunorAgent/Recording/tap_key_monitor.hpp"
#include "common/System/session_backends.hpp"

namespace VelunorAgent::Linux::WaylandDesktopBackends {

std::expected<DesktopBackends, std::string> make(Desktop desktop) {
  auto backends = sessionBackends(desktop.sound);
  if (!backends) return backends;
  // Asked once at the start: a compositor offers its globals for the
  // session. KDE's offers no virtual keyboard but its portal's remote
  // desktop, which starts without asking; GNOME's portal asks the person on
  // a dialog for every session, which a paste cannot wait for.
  auto keys = std::make_shared<VirtualKeyboardPaste>(desktop.socket, applicationNamer(desktop.workspace));
  if (keys->availability() == KeyboardPasteAvailability::available)
    backends->keyboardPaste = std::move(keys);
  else if (desktop.desktopNames.find("KDE") != std::string::npos)
    backends->keyboardPaste = std::make_shared<PortalKeyboardPaste>(applicationNamer(desktop.workspace));
  else
    backends->keyboardPaste = std::make_shared<UnofferedKeyboardPaste>();
  // A compositor tells no client of the keys and buttons pressed in
  // another's window, so there is nothing to count presses with: a field
  // known only by its window is checked by the window alone.
  backends->inputActivity = nullptr;
  // The hold key where the desktop has a shortcut service for it (Plasma's);
  // GNOME's and the wlroots compositors' sessions give a client none.
  if (hearsHoldKeys()) {
    backends->keyTap = std::make_shared<KGlobalAccelKeyTap>();
  } else {
    backends->keyTap = std::make_shared<UnofferedKeyTap>();
  }
  backends->keyMonitor = std::make_shared<TapKeyMonitor>(std::make_shared<UnofferedKeyTap>());
  if (hearsHoldKeys()) {
    backends->shortcuts = std::make_shared<KGlobalAccelShortcuts>();
  } else {
    backends->shortcuts = std::make_shared<UnofferedSystemShortcuts>();
  }
  return backends;
}

bool hearsHoldKeys() { return KGlobalAccelKeyTap::offered(); }

}  // namespace VelunorAgent::Linux::WaylandDesktopBackends
