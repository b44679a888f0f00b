#pragma once

#include <cstdint>
#include <functional>
#include <utility>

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

// The permission over a desktop's trust check, asked afresh on every call;
// the user is asked only while the process is not trusted. Every backend
// gives its check to this one rule.
class CheckedAccessibilityPermission final : public AccessibilityPermission {
 public:
  // The check answers whether the process is trusted; with prompt, the
  // desktop asks the user when it is not.
  using Check = std::function<bool(bool prompt)>;

  explicit CheckedAccessibilityPermission(Check check) : check_(std::move(check)) {}

  AccessibilityTrust status() override;
  AccessibilityTrust requestTrust() override;

 private:
  Check check_;
};

}  // namespace VelunorAgent
