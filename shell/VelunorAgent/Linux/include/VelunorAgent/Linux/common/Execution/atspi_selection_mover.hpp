#pragma once

#include <memory>

#include "VelunorAgent/Execution/Direct/selection_mover.hpp"
#include "VelunorAgent/Linux/common/Accessibility/atspi_accessibility_tree.hpp"

namespace VelunorAgent::Linux {

// Moves a field's selection over the accessibility bus, the range in UTF-16
// units turned into the bus's characters; an empty range puts the caret
// there. A secure field is never touched. Main thread.
class AtspiSelectionMover final : public SelectionMover {
 public:
  explicit AtspiSelectionMover(std::shared_ptr<AtspiAccessibilityTree> tree) : tree_(std::move(tree)) {}

  bool select(UTF16Span range, const VelunorPlatform::AccessibilityElement& of) override;

 private:
  std::shared_ptr<AtspiAccessibilityTree> tree_;
};

}  // namespace VelunorAgent::Linux
