#include "VelunorAgent/Execution/selection_mover.hpp"

namespace VelunorAgent {

bool SystemSelectionMover::select(UTF16Span range, const VelunorPlatform::AccessibilityElement& of) {
  if (range.end < range.start) return false;
  const VelunorPlatform::AccessibilityValue value{
      VelunorPlatform::AccessibilityRange{range.start, range.end - range.start}};
  return accessibility_->setAttributeValue(of, "AXSelectedTextRange", value) ==
         VelunorPlatform::AccessibilityStatus::success;
}

}  // namespace VelunorAgent
