#pragma once

#include "VelunorAgent/System/desktop_backends.hpp"
#include "VelunorPlatform/Simulated/world.hpp"
#include "VelunorPlatform/Threads/host_clock.hpp"

namespace VelunorAgent::Simulated {

// Every backend of the agent over the simulated desktop; bounded walks
// measure their time on the clock given, the world's own when none is.
// The world outlives the backends.
DesktopBackends desktopBackends(VelunorPlatform::Simulated::World& world);
DesktopBackends desktopBackends(VelunorPlatform::Simulated::World& world, VelunorPlatform::HostClock& clock);

}  // namespace VelunorAgent::Simulated
