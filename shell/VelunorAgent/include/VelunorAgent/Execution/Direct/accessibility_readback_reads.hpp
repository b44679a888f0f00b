#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "VelunorAgent/Accessibility/accessibility_tree.hpp"
#include "VelunorAgent/Admission/secure_target_detection.hpp"
#include "VelunorCore/generated/target_ports_objects.hpp"

namespace VelunorPlatform {
class MainQueue;
}  // namespace VelunorPlatform

namespace VelunorAgent {

// The reads after a write that the core's readback asks for, over the
// target's element. A failed read answers nothing, never an error. Main
// thread.
class AccessibilityReadbackReads final : public VelunorCore::ReadbackReads {
 public:
  AccessibilityReadbackReads(std::shared_ptr<AccessibilityTree> tree,
                             std::optional<VelunorPlatform::AccessibilityElement> element, ClearedTarget target,
                             std::shared_ptr<SecureTargetDetection> detection, std::function<bool()> detail,
                             VelunorPlatform::MainQueue& queue)
      : tree_(std::move(tree)),
        element_(std::move(element)),
        target_(std::move(target)),
        detection_(std::move(detection)),
        detail_(std::move(detail)),
        queue_(&queue) {}

  VelunorCore::SecureVerdict recheck() override;
  bool sameIdentity() override;
  std::optional<std::int64_t> documentLength() override;
  std::optional<std::vector<std::uint16_t>> text(const VelunorCore::Utf16Range& range) override;
  std::optional<VelunorCore::Utf16Range> selectedRange() override;
  bool detailOn() override;

 private:
  void requireMain() const;

  std::shared_ptr<AccessibilityTree> tree_;
  std::optional<VelunorPlatform::AccessibilityElement> element_;
  ClearedTarget target_;
  std::shared_ptr<SecureTargetDetection> detection_;
  std::function<bool()> detail_;
  VelunorPlatform::MainQueue* queue_;
};

}  // namespace VelunorAgent
