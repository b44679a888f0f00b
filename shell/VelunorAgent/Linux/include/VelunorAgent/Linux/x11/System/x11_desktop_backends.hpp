#pragma once

#include <expected>
#include <string>

#include "VelunorAgent/Linux/common/Accessibility/atspi_element.hpp"
#include "VelunorAgent/System/desktop_backends.hpp"

namespace VelunorPlatform::Linux {
class DesktopWorkspace;
}  // namespace VelunorPlatform::Linux

namespace VelunorAgent::Linux {

class PulseServer;

namespace X11DesktopBackends {

// What the backends of an X11 session work through; they outlive the
// backends.
struct Desktop {
  // The display to connect to; empty for $DISPLAY.
  std::string display;
  PulseServer& sound;
  // Names the application of a process for the paste's terminal rule, and
  // the window manager's active window, which has the keyboard.
  VelunorPlatform::Linux::DesktopWorkspace& workspace;
  // How many times their time-outs the calls into other applications wait.
  BusPatience patience = {};
};

// Other applications over the accessibility bus (and the active window of
// one that is on no bus, to paste into), keys over XInput 2 and
// XTest, the system's shortcuts from test grabs, the microphones over the
// sound server. Applications here show no menu the paste can be found in,
// so the keystroke is its route. The user's input is not counted: the
// checks that compare it see no change. Fails, saying why, when the
// accessibility bus does not answer.
std::expected<DesktopBackends, std::string> make(Desktop desktop);

}  // namespace X11DesktopBackends

}  // namespace VelunorAgent::Linux
