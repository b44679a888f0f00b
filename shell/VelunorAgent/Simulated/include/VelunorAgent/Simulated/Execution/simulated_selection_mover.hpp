#pragma once

#include "VelunorAgent/Execution/Direct/selection_mover.hpp"
#include "VelunorPlatform/Simulated/world.hpp"

namespace VelunorAgent::Simulated {

// Moves a field's selection in the simulated desktop. Main thread.
class SimulatedSelectionMover final : public SelectionMover {
 public:
  explicit SimulatedSelectionMover(VelunorPlatform::Simulated::World& world) noexcept : world_(&world) {}

  bool select(UTF16Span range, const VelunorPlatform::AccessibilityElement& of) override;

 private:
  VelunorPlatform::Simulated::World* world_;
};

}  // namespace VelunorAgent::Simulated
