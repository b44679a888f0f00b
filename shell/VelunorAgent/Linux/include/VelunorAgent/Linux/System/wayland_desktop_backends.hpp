#pragma once

#include <expected>
#include <string>

#include "VelunorAgent/System/desktop_backends.hpp"

namespace VelunorAgent::Linux {

class PulseServer;

namespace WaylandDesktopBackends {

// What the backends of a Wayland session work through; it outlives them.
struct Desktop {
  PulseServer& sound;
};

// Other applications over the accessibility bus and the microphones over
// the sound server, as on X11; no X server is asked for anything. The hold
// key through the desktop's shortcut service where the session has one
// (Plasma's kglobalaccel), else not offered; the paste keystroke and the
// compositor's shortcuts are not offered to this process (see
// unoffered_key_input.hpp), and the user's input is not counted. Fails, saying why, when the accessibility bus does not
// answer.
std::expected<DesktopBackends, std::string> make(Desktop desktop);

// Whether this session lets the hold key be heard while another
// application is in front: its desktop has a shortcut service for it.
bool hearsHoldKeys();

}  // namespace WaylandDesktopBackends

}  // namespace VelunorAgent::Linux
