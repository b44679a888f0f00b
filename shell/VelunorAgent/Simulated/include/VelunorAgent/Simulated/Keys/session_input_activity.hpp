#pragma once

#include "VelunorAgent/Accessibility/input_activity_revision.hpp"
#include "VelunorPlatform/Simulated/world_keyboard.hpp"

namespace VelunorAgent::Simulated {

// The person's key and mouse-button presses on the simulated desktop so
// far: two readings that differ mean they pressed something in between.
InputActivityRevision inputActivityOf(const VelunorPlatform::Simulated::WorldKeyboard& keyboard);

}  // namespace VelunorAgent::Simulated
