#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "VelunorAgent/Accessibility/element_read_failure.hpp"
#include "VelunorAgent/Accessibility/focus_observation.hpp"
#include "VelunorPlatform/Simulated/world.hpp"

namespace VelunorAgent::Simulated {

// Watches one process of the simulated desktop: focus moving inside it and
// its deactivation, the field's edits and its going, delivered on the main
// thread until stop.
class SimulatedFocusObservation final : public FocusObservation {
 public:
  using Element = VelunorPlatform::AccessibilityElement;

  // Registers what the process tells of the four; fails as notImplemented
  // when it tells none of them.
  static ElementRead<std::shared_ptr<SimulatedFocusObservation>> start(VelunorPlatform::Simulated::World& world,
                                                                       std::int32_t pid, const Element& application,
                                                                       const Element& element,
                                                                       FocusSignalHandler handler);

  ~SimulatedFocusObservation() override;
  SimulatedFocusObservation(const SimulatedFocusObservation&) = delete;
  SimulatedFocusObservation& operator=(const SimulatedFocusObservation&) = delete;

  void stop() override;
  // How many of the four registrations the process took.
  std::size_t registrations() const noexcept { return registrations_; }

 private:
  struct Delivery {
    FocusSignalHandler handler;
  };
  SimulatedFocusObservation(std::shared_ptr<VelunorPlatform::Simulated::ElementWatch> watch,
                            std::shared_ptr<Delivery> delivery) noexcept
      : watch_(std::move(watch)), delivery_(std::move(delivery)) {}

  std::shared_ptr<VelunorPlatform::Simulated::ElementWatch> watch_;
  std::shared_ptr<Delivery> delivery_;
  std::size_t registrations_ = 0;
};

}  // namespace VelunorAgent::Simulated
