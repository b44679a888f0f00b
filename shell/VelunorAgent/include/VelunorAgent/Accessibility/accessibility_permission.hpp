#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "VelunorPlatform/Accessibility/accessibility.hpp"

namespace VelunorAgent {

enum class AccessibilityTrust : std::uint8_t { trusted, untrusted };

// Whether this process may use accessibility, and the way to ask for it.
class AccessibilityPermission {
 public:
  virtual ~AccessibilityPermission() = default;
  // Never prompts.
  virtual AccessibilityTrust status() = 0;
  // Prompts only when not trusted already.
  virtual AccessibilityTrust requestTrust() = 0;
};

// The permission over the system's trust check, asked afresh on every call.
class SystemAccessibilityPermission final : public AccessibilityPermission {
 public:
  // The check answers whether the process is trusted; with prompt, the
  // system asks the user when it is not.
  using Check = std::function<bool(bool prompt)>;

  explicit SystemAccessibilityPermission(VelunorPlatform::Accessibility& accessibility)
      : check_([&accessibility](bool prompt) { return accessibility.isProcessTrusted(prompt); }) {}
  explicit SystemAccessibilityPermission(Check check) : check_(std::move(check)) {}

  AccessibilityTrust status() override;
  AccessibilityTrust requestTrust() override;

 private:
  Check check_;
};

}  // namespace VelunorAgent
