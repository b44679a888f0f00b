#include "VelunorAgent/Accessibility/context_window.hpp"

#include "VelunorCore/generated/values_objects.hpp"

namespace VelunorAgent::ContextWindow {

const VelunorCore::ContextReadBounds& bounds() {
  static const VelunorCore::ContextReadBounds fetched = VelunorCore::contextReadBounds();
  return fetched;
}

std::int64_t selectionUnits() { return bounds().selectionUnits; }
std::int64_t maxReadUnits() { return bounds().maxReadUnits; }

bool isReadable(UTF16Span range) { return isTextRange(range) && range.end - range.start <= maxReadUnits(); }

}  // namespace VelunorAgent::ContextWindow
