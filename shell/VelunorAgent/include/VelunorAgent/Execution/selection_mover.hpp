#pragma once

#include "VelunorAgent/Accessibility/utf16_span.hpp"
#include "VelunorPlatform/Accessibility/accessibility_element.hpp"

namespace VelunorAgent {

// Whether a selection can be moved to the range: one that starts before the
// text or ends before it starts is no range, on every desktop.
constexpr bool isSelectableRange(UTF16Span range) noexcept { return range.start >= 0 && range.end >= range.start; }

// Moves an element's selection.
class SelectionMover {
 public:
  virtual ~SelectionMover() = default;
  virtual bool select(UTF16Span range, const VelunorPlatform::AccessibilityElement& of) = 0;
};

}  // namespace VelunorAgent
