#include "VelunorPorts/permission_and_copy_ports.hpp"

#include "VelunorPorts/on_main.hpp"

namespace VelunorPorts {

VelunorCore::AccessibilityTrust DesktopPermissionStatus::accessibilityTrust() {
  return accessibility_->status() == VelunorAgent::AccessibilityTrust::trusted
             ? VelunorCore::AccessibilityTrust::trusted
             : VelunorCore::AccessibilityTrust::untrusted;
}

bool DesktopTextCopying::copy(const std::string& text) {
  return onMain(*queue_, [&] { return copy_.copy(text); });
}

}  // namespace VelunorPorts
