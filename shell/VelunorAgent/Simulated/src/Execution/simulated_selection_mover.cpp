#include "VelunorAgent/Simulated/Execution/simulated_selection_mover.hpp"

namespace VelunorAgent::Simulated {

bool SimulatedSelectionMover::select(UTF16Span range, const VelunorPlatform::AccessibilityElement& of) {
  if (!isTextRange(range)) return false;
  const auto field = world_->reach(of);
  return field && *field != nullptr && (*field)->moveSelection(range);
}

}  // namespace VelunorAgent::Simulated
