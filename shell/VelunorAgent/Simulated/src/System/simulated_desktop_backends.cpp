#include "VelunorAgent/Simulated/System/simulated_desktop_backends.hpp"
#include "VelunorAgent/Simulated/Accessibility/simulated_accessibility_tree.hpp"

#include "VelunorAgent/Simulated/Accessibility/simulated_trust.hpp"
#include "VelunorAgent/Simulated/Execution/simulated_paste_menu.hpp"
#include "VelunorAgent/Simulated/Execution/simulated_accessibility_writer.hpp"
#include "VelunorAgent/Simulated/Execution/simulated_selection_mover.hpp"

namespace VelunorAgent::Simulated {

DesktopBackends desktopBackends(VelunorPlatform::Simulated::World& world) {
  return desktopBackends(world, world.clock());
}

DesktopBackends desktopBackends(VelunorPlatform::Simulated::World& world, VelunorPlatform::HostClock& clock) {
  auto backends =
      SystemDesktopBackends::make({world.keyboard(), world.workspace(), world.audio().sources(), clock, world.queue()});
  backends.tree = std::make_shared<SimulatedAccessibilityTree>(world, world.accessibility(), clock);
  backends.pasteMenu = std::make_shared<SimulatedPasteMenu>(world);
  backends.writer = std::make_shared<SimulatedAccessibilityWriter>(world);
  backends.selection = std::make_shared<SimulatedSelectionMover>(world);
  backends.trust = accessibilityPermission(world);
  return backends;
}

}  // namespace VelunorAgent::Simulated
