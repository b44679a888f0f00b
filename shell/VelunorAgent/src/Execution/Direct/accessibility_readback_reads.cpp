#include "VelunorAgent/Execution/Direct/accessibility_readback_reads.hpp"

#include <algorithm>

#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorShellSupport/stop_process.hpp"

namespace VelunorAgent {

void AccessibilityReadbackReads::requireMain() const {
  if (!queue_->isMain()) VelunorShellSupport::stopProcess("a readback read ran off the main thread");
}

VelunorCore::SecureVerdict AccessibilityReadbackReads::recheck() {
  requireMain();
  return detection_->recheck(target_);
}

bool AccessibilityReadbackReads::sameIdentity() {
  requireMain();
  return std::holds_alternative<TargetComparison::same>(detection_->compareReadbackIdentity(target_).value);
}

std::optional<std::int64_t> AccessibilityReadbackReads::documentLength() {
  requireMain();
  if (!element_) return std::nullopt;
  const auto count = tree_->characterCount(*element_);
  if (!count) return std::nullopt;
  return *count;
}

std::optional<std::vector<std::uint16_t>> AccessibilityReadbackReads::text(const VelunorCore::Utf16Range& range) {
  requireMain();
  if (!element_) return std::nullopt;
  const auto units = tree_->text(*element_, UTF16Span{range.start, std::max(range.start, range.end)});
  if (!units) return std::nullopt;
  return std::vector<std::uint16_t>(units->begin(), units->end());
}

std::optional<VelunorCore::Utf16Range> AccessibilityReadbackReads::selectedRange() {
  requireMain();
  if (!element_) return std::nullopt;
  const auto range = tree_->selectedUTF16Range(*element_);
  if (!range) return std::nullopt;
  return VelunorCore::Utf16Range{range->start, range->end};
}

bool AccessibilityReadbackReads::detailOn() {
  requireMain();
  return detail_ && detail_();
}

}  // namespace VelunorAgent
