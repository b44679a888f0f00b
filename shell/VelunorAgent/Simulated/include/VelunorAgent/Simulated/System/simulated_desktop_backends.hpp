#pragma once

#include "VelunorAgent/System/desktop_backends.hpp"
#include "VelunorPlatform/Simulated/world.hpp"

namespace VelunorAgent::Simulated {

// Every backend of the agent over the simulated desktop. The world outlives
// the backends.
DesktopBackends desktopBackends(VelunorPlatform::Simulated::World& world);

}  // namespace VelunorAgent::Simulated
