#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VelunorAgent/Execution/Checks/mutation_gate.hpp"
#include "VelunorAgent/Execution/Checks/revalidation.hpp"
#include "VelunorPlatform/Accessibility/accessibility_element.hpp"
#include "VelunorPlatform/Accessibility/element_failures.hpp"

namespace VelunorAgent {

// Why a write into another application's field failed.
using VelunorPlatform::ElementWriteFailure;

// Writes text in place of an element's selected text.
class AccessibilityWriter {
 public:
  using Element = VelunorPlatform::AccessibilityElement;

  virtual ~AccessibilityWriter() = default;
  // Whether the text travels through the pasteboard and a paste.
  virtual bool usesClipboard() const = 0;
  // Whether the writer tried to change the field at all.
  virtual bool attemptedMutation() const = 0;
  virtual std::expected<void, ElementWriteFailure> replaceSelectedText(const Element& of, const std::string& with,
                                                                       const VerifiedAnchor& at,
                                                                       MutationPermit permit) = 0;
};

// The last text a marking writer reported, and whom it tells of a new one.
// Main thread.
struct WriteMark {
  std::function<void()> onWrite;
  std::optional<std::string> last;
};

// A writer that tells its mark of each successful write of a text other
// than the last one.
class MarkingAccessibilityWriter final : public AccessibilityWriter {
 public:
  MarkingAccessibilityWriter(std::shared_ptr<AccessibilityWriter> base, std::shared_ptr<WriteMark> mark)
      : base_(std::move(base)), mark_(std::move(mark)) {}

  bool usesClipboard() const override { return base_->usesClipboard(); }
  bool attemptedMutation() const override { return base_->attemptedMutation(); }
  std::expected<void, ElementWriteFailure> replaceSelectedText(const Element& of, const std::string& with,
                                                               const VerifiedAnchor& at,
                                                               MutationPermit permit) override;

 private:
  std::shared_ptr<AccessibilityWriter> base_;
  std::shared_ptr<WriteMark> mark_;
};

}  // namespace VelunorAgent
