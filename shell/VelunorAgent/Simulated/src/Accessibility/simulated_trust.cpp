#include "VelunorAgent/Simulated/Accessibility/simulated_trust.hpp"

namespace VelunorAgent::Simulated {

std::shared_ptr<CheckedAccessibilityPermission> accessibilityPermission(VelunorPlatform::Simulated::World& world) {
  return std::make_shared<CheckedAccessibilityPermission>([&world](bool prompt) { return world.isTrusted(prompt); });
}

}  // namespace VelunorAgent::Simulated
