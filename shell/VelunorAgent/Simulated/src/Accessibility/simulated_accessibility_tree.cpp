#include "VelunorAgent/Simulated/Accessibility/simulated_accessibility_tree.hpp"

#include "VelunorAgent/Simulated/Accessibility/simulated_focus_observation.hpp"

namespace VelunorAgent::Simulated {

ElementRead<std::shared_ptr<FocusObservation>> SimulatedAccessibilityTree::observe(const Element& application,
                                                                                   const Element& element,
                                                                                   std::int32_t pid,
                                                                                   FocusSignalHandler handler) {
  auto observation = SimulatedFocusObservation::start(*world_, pid, application, element, std::move(handler));
  if (!observation) return std::unexpected(observation.error());
  return std::shared_ptr<FocusObservation>(std::move(*observation));
}

}  // namespace VelunorAgent::Simulated
