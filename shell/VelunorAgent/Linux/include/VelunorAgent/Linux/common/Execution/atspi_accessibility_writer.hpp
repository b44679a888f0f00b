#pragma once

#include <memory>

#include "VelunorAgent/Execution/Checks/accessibility_writer.hpp"
#include "VelunorAgent/Linux/common/Accessibility/atspi_accessibility_tree.hpp"

namespace VelunorAgent::Linux {

// Writes in place of the field's live selection over the accessibility
// bus: the selection is deleted, then the text inserted at its start. A
// field that is not editable there answers attributeUnsupported (the write
// goes to the paste); a secure field is never written.
class AtspiAccessibilityWriter final : public AccessibilityWriter {
 public:
  explicit AtspiAccessibilityWriter(std::shared_ptr<AtspiAccessibilityTree> tree) : tree_(std::move(tree)) {}

  bool usesClipboard() const override { return false; }
  bool attemptedMutation() const override { return true; }
  std::expected<void, ElementWriteFailure> replaceSelectedText(const Element& of, const std::string& with,
                                                               const VerifiedAnchor& at,
                                                               MutationPermit permit) override;

 private:
  std::shared_ptr<AtspiAccessibilityTree> tree_;
};

}  // namespace VelunorAgent::Linux
