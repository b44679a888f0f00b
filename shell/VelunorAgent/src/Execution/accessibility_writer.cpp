#include "VelunorAgent/Execution/accessibility_writer.hpp"

#include "VelunorAgent/Accessibility/utf16_text.hpp"

namespace VelunorAgent {

std::expected<void, ElementWriteFailure> elementWrite(VelunorPlatform::AccessibilityStatus status) noexcept {
  using Status = VelunorPlatform::AccessibilityStatus;
  switch (status) {
    case Status::success:
      return {};
    case Status::cannotComplete:
      return std::unexpected(ElementWriteFailure::cannotComplete);
    case Status::apiDisabled:
      return std::unexpected(ElementWriteFailure::apiDisabled);
    case Status::invalidUIElement:
      return std::unexpected(ElementWriteFailure::invalidElement);
    case Status::attributeUnsupported:
      return std::unexpected(ElementWriteFailure::attributeUnsupported);
    case Status::illegalArgument:
      return std::unexpected(ElementWriteFailure::illegalArgument);
    case Status::notImplemented:
      return std::unexpected(ElementWriteFailure::notImplemented);
    default:
      return std::unexpected(ElementWriteFailure::other);
  }
}

std::expected<void, ElementWriteFailure> SystemAccessibilityWriter::replaceSelectedText(const Element& of,
                                                                                        const std::string& with,
                                                                                        const VerifiedAnchor&,
                                                                                        MutationPermit) {
  return elementWrite(accessibility_->setAttributeValue(of, "AXSelectedText",
                                                        VelunorPlatform::AccessibilityValue{utf16Repairing(with)}));
}

std::expected<void, ElementWriteFailure> MarkingAccessibilityWriter::replaceSelectedText(const Element& of,
                                                                                         const std::string& with,
                                                                                         const VerifiedAnchor& at,
                                                                                         MutationPermit permit) {
  auto written = base_->replaceSelectedText(of, with, at, std::move(permit));
  if (!written) return written;
  if (mark_->last != with) {
    mark_->last = with;
    if (mark_->onWrite) mark_->onWrite();
  }
  return written;
}

}  // namespace VelunorAgent
