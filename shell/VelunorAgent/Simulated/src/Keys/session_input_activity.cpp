#include "VelunorAgent/Simulated/Keys/session_input_activity.hpp"

namespace VelunorAgent::Simulated {

InputActivityRevision inputActivityOf(const VelunorPlatform::Simulated::WorldKeyboard& keyboard) {
  const auto presses = keyboard.presses();
  return {presses.keys, presses.leftButton, presses.rightButton, presses.otherButton};
}

}  // namespace VelunorAgent::Simulated
