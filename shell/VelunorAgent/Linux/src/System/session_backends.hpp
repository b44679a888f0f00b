#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "VelunorAgent/System/desktop_backends.hpp"

namespace VelunorPlatform {
class Workspace;
}

namespace VelunorAgent::Linux {

class PulseServer;

// The application identifier of a process, as the workspace names running
// applications; none when unknown. The paste keystroke asks it whether its
// target is a terminal.
std::function<std::optional<std::string>(std::int32_t pid)> applicationNamer(VelunorPlatform::Workspace& workspace);

// What every Linux session answers the same way whatever draws its
// windows: other applications over the accessibility bus, the microphones
// over the sound server. The windowing system's backends add the keys, the
// paste keystroke and the shortcuts. Fails, saying why, when the
// accessibility bus does not answer.
std::expected<DesktopBackends, std::string> sessionBackends(PulseServer& sound);

}  // namespace VelunorAgent::Linux
