#pragma once

#include "VelunorAgent/Accessibility/utf16_span.hpp"
#include "VelunorPlatform/Accessibility/accessibility.hpp"

namespace VelunorAgent {

// Moves an element's selection.
class SelectionMover {
 public:
  virtual ~SelectionMover() = default;
  virtual bool select(UTF16Span range, const VelunorPlatform::AccessibilityElement& of) = 0;
};

class SystemSelectionMover final : public SelectionMover {
 public:
  explicit SystemSelectionMover(VelunorPlatform::Accessibility& accessibility) noexcept
      : accessibility_(&accessibility) {}

  // A range that ends before it starts is no range value.
  bool select(UTF16Span range, const VelunorPlatform::AccessibilityElement& of) override;

 private:
  VelunorPlatform::Accessibility* accessibility_;
};

}  // namespace VelunorAgent
