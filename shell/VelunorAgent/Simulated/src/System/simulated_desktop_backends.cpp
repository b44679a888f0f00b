#include "VelunorAgent/Simulated/System/simulated_desktop_backends.hpp"

#include "VelunorAgent/Simulated/Accessibility/simulated_accessibility_tree.hpp"
#include "VelunorAgent/Simulated/Accessibility/simulated_trust.hpp"
#include "VelunorAgent/Simulated/Execution/simulated_accessibility_writer.hpp"
#include "VelunorAgent/Simulated/Execution/simulated_paste_menu.hpp"
#include "VelunorAgent/Simulated/Execution/simulated_selection_mover.hpp"
#include "VelunorAgent/Simulated/System/simulated_key_backends.hpp"

namespace VelunorAgent::Simulated {

DesktopBackends desktopBackends(VelunorPlatform::Simulated::World& world) {
  auto backends = keyBackends(world);
  auto microphones = SystemDesktopBackends::make({world.audio().sources(), world.queue()});
  backends.capture = std::move(microphones.capture);
  backends.levelMeter = std::move(microphones.levelMeter);
  backends.inputs = std::move(microphones.inputs);
  backends.microphonePermission = std::move(microphones.microphonePermission);
  backends.captureNow = std::move(microphones.captureNow);
  backends.tree = std::make_shared<SimulatedAccessibilityTree>(world);
  backends.pasteMenu = std::make_shared<SimulatedPasteMenu>(world);
  backends.writer = std::make_shared<SimulatedAccessibilityWriter>(world);
  backends.selection = std::make_shared<SimulatedSelectionMover>(world);
  backends.trust = accessibilityPermission(world);
  return backends;
}

}  // namespace VelunorAgent::Simulated
