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
// key, the paste keystroke and the compositor's shortcuts are not offered
// to this process (see unoffered_key_input.hpp), and the user's input is
// not counted. Fails, saying why, when the accessibility bus does not
// answer.
std::expected<DesktopBackends, std::string> make(Desktop desktop);

}  // namespace WaylandDesktopBackends

}  // namespace VelunorAgent::Linux
