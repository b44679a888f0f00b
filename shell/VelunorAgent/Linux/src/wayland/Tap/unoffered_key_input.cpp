#include "VelunorAgent/Linux/wayland/Tap/unoffered_key_input.hpp"

#include <utility>

#include "common/Tap/accessibility_disruption.hpp"

namespace VelunorAgent::Linux {

bool UnofferedKeyTap::install(KeySnapshotHandler, TapDisruptionHandler disrupted) {
  accessibilityOff_ = disruptedWhenAccessibilityTurnedOff(std::move(disrupted));
  return false;
}

}  // namespace VelunorAgent::Linux
