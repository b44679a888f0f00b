#pragma once

#include "VelunorAgent/Accessibility/system_accessibility_tree.hpp"
#include "VelunorPlatform/Simulated/world.hpp"

namespace VelunorAgent::Simulated {

// Other applications' elements in the simulated desktop. Focus is observed
// through the world's element events; the reads still go through the
// accessibility facility given (the world's own, or a test's counting one
// over it).
class SimulatedAccessibilityTree final : public SystemAccessibilityTree {
 public:
  SimulatedAccessibilityTree(VelunorPlatform::Simulated::World& world, VelunorPlatform::Accessibility& reads,
                             VelunorPlatform::HostClock& clock) noexcept
      : SystemAccessibilityTree(reads, clock), world_(&world) {}
  explicit SimulatedAccessibilityTree(VelunorPlatform::Simulated::World& world) noexcept
      : SimulatedAccessibilityTree(world, world.accessibility(), world.clock()) {}

  ElementRead<std::shared_ptr<FocusObservation>> observe(const Element& application, const Element& element,
                                                         std::int32_t pid, FocusSignalHandler handler) override;

 private:
  VelunorPlatform::Simulated::World* world_;
};

}  // namespace VelunorAgent::Simulated
