#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "VelunorAgent/Accessibility/accessibility_permission.hpp"
#include "VelunorAgent/Accessibility/accessibility_tree.hpp"
#include "VelunorAgent/Admission/secure_target_detection.hpp"
#include "VelunorAgent/Context/focused_context_capture.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorAgent {

// The context capture over the accessibility tree.
class AccessibilityContextCapture final : public FocusedContextCapture,
                                          public std::enable_shared_from_this<AccessibilityContextCapture> {
 public:
  AccessibilityContextCapture(std::shared_ptr<AccessibilityPermission> trust, std::shared_ptr<AccessibilityTree> tree,
                              std::shared_ptr<SecureTargetDetection> detection, VelunorPlatform::MainQueue& queue)
      : trust_(std::move(trust)), tree_(std::move(tree)), detection_(std::move(detection)), queue_(&queue) {}

  std::shared_ptr<VelunorCore::ContextReads> reads(const ClearedTarget& target) override;

 private:
  friend class AccessibilityContextReads;

  std::shared_ptr<AccessibilityPermission> trust_;
  std::shared_ptr<AccessibilityTree> tree_;
  std::shared_ptr<SecureTargetDetection> detection_;
  VelunorPlatform::MainQueue* queue_;
};

// The core's questions about one admitted target, answered from the tree on
// the main thread. It reads the element the target was captured with and
// never looks for another; every failed read is an absent answer.
class AccessibilityContextReads final : public VelunorCore::ContextReads {
 public:
  AccessibilityContextReads(std::shared_ptr<AccessibilityContextCapture> owner, ClearedTarget cleared);

  bool trusted() override;
  VelunorCore::SecureVerdict recheck() override;
  std::optional<VelunorCore::Utf16Range> selectedRange() override;
  std::optional<std::int64_t> documentLength() override;
  std::optional<std::vector<std::uint16_t>> text(const VelunorCore::Utf16Range& range) override;

 private:
  void requireMain() const;

  std::shared_ptr<AccessibilityContextCapture> owner_;
  ClearedTarget cleared_;
  std::optional<AccessibilityTree::Element> element_;
};

namespace SystemContextCapture {

// The capture over the desktop's tree.
std::shared_ptr<FocusedContextCapture> make(std::shared_ptr<AccessibilityTree> tree, VelunorPlatform::MainQueue& queue,
                                            std::shared_ptr<AccessibilityPermission> trust,
                                            std::shared_ptr<SecureTargetDetection> detection);

}  // namespace SystemContextCapture

}  // namespace VelunorAgent
