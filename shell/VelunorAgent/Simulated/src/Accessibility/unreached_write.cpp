#include "VelunorAgent/Simulated/Accessibility/unreached_write.hpp"

namespace VelunorAgent::Simulated {

ElementWriteFailure unreachedWrite(ElementReadFailure failure) noexcept {
  switch (failure) {
    case ElementReadFailure::cannotComplete:
      return ElementWriteFailure::cannotComplete;
    case ElementReadFailure::apiDisabled:
      return ElementWriteFailure::apiDisabled;
    case ElementReadFailure::invalidElement:
      return ElementWriteFailure::invalidElement;
    default:
      return ElementWriteFailure::other;
  }
}

}  // namespace VelunorAgent::Simulated
