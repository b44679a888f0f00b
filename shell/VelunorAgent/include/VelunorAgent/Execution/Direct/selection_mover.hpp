#pragma once

#include "VelunorAgent/Accessibility/utf16_span.hpp"
#include "VelunorPlatform/Accessibility/accessibility_element.hpp"

namespace VelunorAgent {

// Moves an element's selection.
class SelectionMover {
 public:
  virtual ~SelectionMover() = default;
  virtual bool select(UTF16Span range, const VelunorPlatform::AccessibilityElement& of) = 0;
};

}  // namespace VelunorAgent
