#pragma once

#include <cstdint>
#include <expected>
#include <memory>

#include "VelunorAgent/Accessibility/accessibility_permission.hpp"
#include "VelunorAgent/Admission/secure_target_detection.hpp"

namespace VelunorAgent {

// Proof that the mutation gate passed for one attempt. Only the gate makes
// one and it cannot be copied; a writer takes it by value, so each permit
// is spent on at most one write.
class MutationPermit {
 public:
  MutationPermit(MutationPermit&&) noexcept = default;
  MutationPermit& operator=(MutationPermit&&) noexcept = default;
  MutationPermit(const MutationPermit&) = delete;
  MutationPermit& operator=(const MutationPermit&) = delete;

 private:
  friend class MutationGate;
  MutationPermit() noexcept = default;
};

enum class MutationRefusal : std::uint8_t { untrusted, targetUnavailable };

// The last trust and secure-field check right before a write.
class MutationGate {
 public:
  MutationGate(std::shared_ptr<AccessibilityPermission> trust, std::shared_ptr<SecureTargetDetection> secure)
      : trust_(std::move(trust)), secure_(std::move(secure)) {}

  std::expected<MutationPermit, MutationRefusal> permit(const ClearedTarget& target) const;

 private:
  std::shared_ptr<AccessibilityPermission> trust_;
  std::shared_ptr<SecureTargetDetection> secure_;
};

}  // namespace VelunorAgent
