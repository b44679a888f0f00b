#include "VelunorAgent/Context/accessibility_context_capture.hpp"

#include <utility>

#include "VelunorAgent/Accessibility/accessibility_tree.hpp"
#include "VelunorShellSupport/stop_process.hpp"

namespace VelunorAgent {

std::shared_ptr<VelunorCore::ContextReads> AccessibilityContextCapture::reads(const ClearedTarget& target) {
  return std::make_shared<AccessibilityContextReads>(shared_from_this(), target);
}

AccessibilityContextReads::AccessibilityContextReads(std::shared_ptr<AccessibilityContextCapture> owner,
                                                     ClearedTarget cleared)
    : owner_(std::move(owner)), cleared_(std::move(cleared)) {
  if (const auto handle = std::dynamic_pointer_cast<const ElementHandle>(cleared_.target.identity.handles))
    element_ = handle->element();
}

void AccessibilityContextReads::requireMain() const {
  if (!owner_->queue_->isMain()) VelunorShellSupport::stopProcess("a context read ran off the main thread");
}

bool AccessibilityContextReads::trusted() {
  requireMain();
  return owner_->trust_->status() == AccessibilityTrust::trusted;
}

VelunorCore::SecureVerdict AccessibilityContextReads::recheck() {
  requireMain();
  return owner_->detection_->recheck(cleared_);
}

std::optional<VelunorCore::Utf16Range> AccessibilityContextReads::selectedRange() {
  requireMain();
  if (!element_) return std::nullopt;
  const auto range = owner_->tree_->selectedUTF16Range(*element_);
  if (!range) return std::nullopt;
  return VelunorCore::Utf16Range{range->start, range->end};
}

std::optional<std::int64_t> AccessibilityContextReads::documentLength() {
  requireMain();
  if (!element_) return std::nullopt;
  const auto count = owner_->tree_->characterCount(*element_);
  if (!count) return std::nullopt;
  return *count;
}

std::optional<std::vector<std::uint16_t>> AccessibilityContextReads::text(const VelunorCore::Utf16Range& range) {
  requireMain();
  if (!element_ || range.end < range.start) return std::nullopt;
  const auto units = owner_->tree_->text(*element_, UTF16Span{range.start, range.end});
  if (!units) return std::nullopt;
  return std::vector<std::uint16_t>(units->begin(), units->end());
}

namespace SystemContextCapture {

std::shared_ptr<FocusedContextCapture> make(std::shared_ptr<AccessibilityTree> tree, VelunorPlatform::MainQueue& queue,
                                            std::shared_ptr<AccessibilityPermission> trust,
                                            std::shared_ptr<SecureTargetDetection> detection) {
  return std::make_shared<AccessibilityContextCapture>(std::move(trust), std::move(tree), std::move(detection), queue);
}

}  // namespace SystemContextCapture

}  // namespace VelunorAgent
