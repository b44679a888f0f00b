#include "VelunorAgent/Simulated/Execution/simulated_accessibility_writer.hpp"

#include "VelunorAgent/Accessibility/utf16_text.hpp"
#include "VelunorAgent/Simulated/Accessibility/unreached_write.hpp"

namespace VelunorAgent::Simulated {

std::expected<void, ElementWriteFailure> SimulatedAccessibilityWriter::replaceSelectedText(const Element& of,
                                                                                           const std::string& with,
                                                                                           const VerifiedAnchor&,
                                                                                           MutationPermit) {
  const auto field = world_->reach(of);
  if (!field) return std::unexpected(unreachedWrite(field.error()));
  if (*field == nullptr) return std::unexpected(ElementWriteFailure::attributeUnsupported);
  return (*field)->writeSelectedText(utf16Repairing(with));
}

}  // namespace VelunorAgent::Simulated
