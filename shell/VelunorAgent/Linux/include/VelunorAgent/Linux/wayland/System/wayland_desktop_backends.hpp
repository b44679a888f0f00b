#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "VelunorAgent/Linux/common/Accessibility/atspi_element.hpp"
#include "VelunorAgent/System/desktop_backends.hpp"

namespace VelunorPlatform {
class Workspace;
namespace Linux {
class WaylandConnection;
}  // namespace Linux
}  // namespace VelunorPlatform

namespace VelunorAgent::Linux {

class PulseServer;

namespace WaylandDesktopBackends {

// How a session lets the hold key be heard (holdKeysHeard).
enum class HoldKeysHeard { byShortcutService, byPortal, nowhere };

// What the backends of a Wayland session work through; it outlives them.
struct Desktop {
  PulseServer& sound;
  // The compositor's socket, as waylandSocket() finds it.
  std::filesystem::path socket;
  // Names the application of a process for the paste's terminal rule.
  VelunorPlatform::Workspace& workspace;
  // XDG_CURRENT_DESKTOP: the desktop's names, colon-separated.
  std::string desktopNames;
  // How the session hears the hold key, where the caller has asked it
  // already (holdKeysHeard, which may wait on the portal); asked otherwise.
  std::optional<HoldKeysHeard> heard = std::nullopt;
  // The process's connection to the compositor at `socket`, which the
  // backends share with the clipboard and the workspace; made here where
  // the caller has none.
  std::shared_ptr<VelunorPlatform::Linux::WaylandConnection> compositor = nullptr;
  // How many times their time-outs the calls into other applications wait.
  BusPatience patience = {};
};

// Other applications over the accessibility bus and the microphones over
// the sound server, as on X11; no X server is asked for anything. The hold
// key through the desktop's shortcut service where the session has one
// (Plasma's kglobalaccel), else through the desktop portal's global
// shortcuts where it offers them, else not offered. The paste keystroke
// types on a virtual keyboard where the compositor offers them (wlroots'
// compositors), through the desktop portal's remote desktop on KDE;
// elsewhere it is not offered to this process (see unoffered_key_input.hpp),
// nor are the compositor's shortcuts, and the user's input is not counted.
// Fails, saying why, when the accessibility bus does not answer.
std::expected<DesktopBackends, std::string> make(Desktop desktop);

// Whether this session lets the hold key be heard while another
// application is in front: it is KDE Plasma's, whose compositor (kwin)
// feeds the desktop's shortcut service. `socket` is the compositor's,
// `desktopNames` XDG_CURRENT_DESKTOP.
bool hearsHoldKeys(const std::filesystem::path& socket, std::string_view desktopNames);

// How this session lets the hold key be heard: through the shortcut
// service its compositor feeds (hearsHoldKeys), else through the desktop
// portal's global shortcuts where the portal offers them, else nowhere.
// Asks the portal, a bounded wait on the main thread.
HoldKeysHeard holdKeysHeard(const std::filesystem::path& socket, std::string_view desktopNames);

}  // namespace WaylandDesktopBackends

}  // namespace VelunorAgent::Linux
