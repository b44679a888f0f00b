#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "VelunorAgent/Accessibility/accessibility_permission.hpp"
#include "VelunorAgent/Accessibility/accessibility_tree.hpp"
#include "VelunorAgent/Admission/secure_target_detection.hpp"
#include "VelunorAgent/Context/captured_context.hpp"
#include "VelunorCore/generated/target_context.hpp"
#include "VelunorCore/generated/values.hpp"

namespace VelunorPlatform {
class MainQueue;
}  // namespace VelunorPlatform

namespace VelunorAgent {

using VelunorCore::RevalidationRefusal;

// Where a verified write goes, and what the readback after it checks.
struct VerifiedAnchor {
  std::string actionId;
  std::string targetId;
  VelunorCore::Utf16Range range;
  std::optional<VelunorCore::Utf16Range> span;
  std::optional<std::string> windowDigest;
  std::optional<std::string> aroundDigest;
  std::optional<std::string> selectedDigest;
  std::optional<std::int64_t> documentLength;
  VelunorCore::ContentTier tier = VelunorCore::ContentTier::position;
  friend bool operator==(const VerifiedAnchor&, const VerifiedAnchor&) = default;
};

struct Revalidation {
  struct verified {
    VerifiedAnchor anchor;
    friend bool operator==(const verified&, const verified&) = default;
  };
  struct refused {
    RevalidationRefusal refusal;
    friend bool operator==(const refused&, const refused&) = default;
  };
  std::variant<verified, refused> value;
  friend bool operator==(const Revalidation&, const Revalidation&) = default;
};

// Checks the live field against what was seen when the dictation began,
// right before a write. Main thread.
class ActionRevalidation {
 public:
  virtual ~ActionRevalidation() = default;
  virtual Revalidation revalidate(const VelunorCore::InsertionRequest& action, const ClearedTarget& target,
                                  const VelunorCore::RevalidationSnapshot& snapshot,
                                  const VelunorCore::TargetSignals& signals) = 0;
};

// The revalidation over the accessibility tree: the core plans from the
// records, then the field is re-read and compared with the plan.
class AccessibilityActionRevalidation final : public ActionRevalidation {
 public:
  AccessibilityActionRevalidation(std::shared_ptr<AccessibilityPermission> trust,
                                  std::shared_ptr<AccessibilityTree> tree,
                                  std::shared_ptr<SecureTargetDetection> detection,
                                  std::shared_ptr<FocusedTargetCapture> capture, VelunorPlatform::MainQueue& queue)
      : trust_(std::move(trust)),
        tree_(std::move(tree)),
        detection_(std::move(detection)),
        capture_(std::move(capture)),
        queue_(&queue) {}

  Revalidation revalidate(const VelunorCore::InsertionRequest& action, const ClearedTarget& target,
                          const VelunorCore::RevalidationSnapshot& snapshot,
                          const VelunorCore::TargetSignals& signals) override;

 private:
  std::shared_ptr<AccessibilityPermission> trust_;
  std::shared_ptr<AccessibilityTree> tree_;
  std::shared_ptr<SecureTargetDetection> detection_;
  std::shared_ptr<FocusedTargetCapture> capture_;
  VelunorPlatform::MainQueue* queue_;
};

// The snapshot of what a captured context saw, for the revalidation of the
// write that follows.
VelunorCore::RevalidationSnapshot revalidationSnapshot(const CapturedContext& context);

}  // namespace VelunorAgent
