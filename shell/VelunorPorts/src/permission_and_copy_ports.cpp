#include "VelunorPorts/permission_and_copy_ports.hpp"

#include "VelunorPorts/on_main.hpp"

namespace VelunorPorts {

VelunorCore::AccessibilityTrust MacPermissionStatus::accessibilityTrust() {
  return accessibility_->status() == VelunorAgent::AccessibilityTrust::trusted
             ? VelunorCore::AccessibilityTrust::trusted
             : VelunorCore::AccessibilityTrust::untrusted;
}

bool MacTextCopying::copy(const std::string& text) {
  return onMain(*queue_, [&] { return copy_.copy(text); });
}

}  // namespace VelunorPorts
