#include "VelunorAgent/Accessibility/accessibility_permission.hpp"

namespace VelunorAgent {

namespace {

AccessibilityTrust trust(bool trusted) noexcept {
  return trusted ? AccessibilityTrust::trusted : AccessibilityTrust::untrusted;
}

}  // namespace

AccessibilityTrust CheckedAccessibilityPermission::status() { return trust(check_(false)); }

AccessibilityTrust CheckedAccessibilityPermission::requestTrust() {
  if (check_(false)) return AccessibilityTrust::trusted;
  return trust(check_(true));
}

}  // namespace VelunorAgent
