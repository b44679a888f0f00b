#pragma once

#include <memory>

#include "VelunorAgent/Accessibility/accessibility_permission.hpp"
#include "VelunorPlatform/Simulated/world.hpp"

namespace VelunorAgent::Simulated {

// The permission over the simulated desktop's trust setting; asking counts
// as a prompt while the process is not trusted.
std::shared_ptr<CheckedAccessibilityPermission> accessibilityPermission(VelunorPlatform::Simulated::World& world);

}  // namespace VelunorAgent::Simulated
