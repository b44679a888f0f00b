#include "VelunorAgent/Accessibility/element_read_failure.hpp"

namespace VelunorAgent {

ElementReadFailure elementReadFailure(VelunorPlatform::AccessibilityStatus status) noexcept {
  using Status = VelunorPlatform::AccessibilityStatus;
  switch (status) {
    case Status::cannotComplete:
      return ElementReadFailure::cannotComplete;
    case Status::apiDisabled:
      return ElementReadFailure::apiDisabled;
    case Status::invalidUIElement:
      return ElementReadFailure::invalidElement;
    case Status::attributeUnsupported:
    case Status::parameterizedAttributeUnsupported:
      return ElementReadFailure::attributeUnsupported;
    case Status::noValue:
      return ElementReadFailure::noValue;
    case Status::notImplemented:
      return ElementReadFailure::notImplemented;
    default:
      return ElementReadFailure::other;
  }
}

bool isAbsent(ElementReadFailure failure) noexcept {
  return failure == ElementReadFailure::attributeUnsupported || failure == ElementReadFailure::noValue ||
         failure == ElementReadFailure::notImplemented;
}

}  // namespace VelunorAgent
