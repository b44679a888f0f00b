#include "VelunorAgent/Execution/Checks/accessibility_writer.hpp"

namespace VelunorAgent {

std::expected<void, ElementWriteFailure> MarkingAccessibilityWriter::replaceSelectedText(const Element& of,
                                                                                         const std::string& with,
                                                                                         const VerifiedAnchor& at,
                                                                                         MutationPermit permit) {
  auto written = base_->replaceSelectedText(of, with, at, std::move(permit));
  if (!written) return written;
  if (mark_->last != with) {
    mark_->last = with;
    if (mark_->onWrite) mark_->onWrite();
  }
  return written;
}

}  // namespace VelunorAgent
