#include "VelunorAgent/Accessibility/element_read_failure.hpp"

namespace VelunorAgent {

bool isAbsent(ElementReadFailure failure) noexcept {
  return failure == ElementReadFailure::attributeUnsupported || failure == ElementReadFailure::noValue ||
         failure == ElementReadFailure::notImplemented;
}

}  // namespace VelunorAgent
