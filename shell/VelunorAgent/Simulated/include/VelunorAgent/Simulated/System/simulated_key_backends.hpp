#pragma once

#include "VelunorAgent/System/desktop_backends.hpp"
#include "VelunorPlatform/Simulated/world.hpp"

namespace VelunorAgent::Simulated {

// The keyboard's backends of the simulated desktop: the session's key tap,
// the own windows' key monitor, the shortcuts the session keeps, the paste
// keystroke and the person's presses so far; every other part empty. They
// work on the world, which outlives them.
DesktopBackends keyBackends(VelunorPlatform::Simulated::World& world);

}  // namespace VelunorAgent::Simulated
