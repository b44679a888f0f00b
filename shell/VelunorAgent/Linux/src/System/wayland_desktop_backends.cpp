#include "VelunorAgent/Linux/System/wayland_desktop_backends.hpp"

#include <memory>

#include "VelunorAgent/Linux/Wayland/unoffered_key_input.hpp"
#include "VelunorAgent/Recording/tap_key_monitor.hpp"
#include "session_backends.hpp"

namespace VelunorAgent::Linux::WaylandDesktopBackends {

std::expected<DesktopBackends, std::string> make(Desktop desktop) {
  auto backends = sessionBackends(desktop.sound);
  if (!backends) return backends;
  backends->keyboardPaste = std::make_shared<UnofferedKeyboardPaste>();
  backends->inputActivity = []() -> std::optional<InputActivityRevision> { return std::nullopt; };
  backends->keyTap = std::make_shared<UnofferedKeyTap>();
  backends->keyMonitor = std::make_shared<TapKeyMonitor>(std::make_shared<UnofferedKeyTap>());
  backends->shortcuts = std::make_shared<UnofferedSystemShortcuts>();
  return backends;
}

}  // namespace VelunorAgent::Linux::WaylandDesktopBackends
