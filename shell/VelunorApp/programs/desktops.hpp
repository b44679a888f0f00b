#pragma once

// The desktops the application runs on: the Linux session it finds (X11
// or Wayland), or the simulated one, which reads and writes nothing of this
// computer.

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "VelunorPlatform/Linux/common/Application/windowing_system.hpp"

namespace VelunorPlatform {
class Application;
}  // namespace VelunorPlatform

namespace VelunorApp::Programs {

// Until a terminate request (SIGTERM or SIGINT among them) ends it; the
// process's exit status. `amongX11Programs`: X11 chosen in a session that is
// Wayland's, whose X server serves only its X11 programs' windows.
int runOnLinuxDesktop(VelunorPlatform::Linux::WindowingSystem system, bool amongX11Programs);
int runOnSimulatedDesktop();

// The defaults file of this user, in the configuration folder (one left in
// the former place moved there first).
std::filesystem::path defaultsFile(const VelunorPlatform::Application& application);
// The keys of the application's configuration whose texts name files of
// the user's.
std::span<const std::string_view> informationPathKeys();
// The folder this program runs from, where its resources lie beside it.
std::optional<std::filesystem::path> programFolder();

}  // namespace VelunorApp::Programs
