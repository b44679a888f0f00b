#pragma once

#include "VelunorAgent/Execution/Checks/accessibility_writer.hpp"
#include "VelunorPlatform/Simulated/world.hpp"

namespace VelunorAgent::Simulated {

// Replaces a field's selected text in the simulated desktop, as the field's
// write scripts say. Main thread.
class SimulatedAccessibilityWriter final : public AccessibilityWriter {
 public:
  explicit SimulatedAccessibilityWriter(VelunorPlatform::Simulated::World& world) noexcept : world_(&world) {}

  bool usesClipboard() const override { return false; }
  bool attemptedMutation() const override { return true; }
  std::expected<void, ElementWriteFailure> replaceSelectedText(const Element& of, const std::string& with,
                                                               const VerifiedAnchor& at,
                                                               MutationPermit permit) override;

 private:
  VelunorPlatform::Simulated::World* world_;
};

}  // namespace VelunorAgent::Simulated
