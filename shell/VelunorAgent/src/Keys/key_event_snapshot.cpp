#include "VelunorAgent/Keys/key_event_snapshot.hpp"

namespace VelunorAgent {

KeyEventSnapshot KeyEventSnapshot::ofKey(std::uint16_t keyCode, bool isModifier, bool press, bool again,
                                         KeyModifiers modifiers, std::optional<PhysicalModifiers> physical) noexcept {
  KeyEventSnapshot snapshot;
  snapshot.keyCode = keyCode;
  snapshot.kind = isModifier ? Kind::modifierChanged : press ? Kind::keyDown : Kind::keyUp;
  snapshot.isRepeat = !isModifier && press && again;
  snapshot.modifiers = modifiers;
  snapshot.physicalModifiers = physical;
  return snapshot;
}

}  // namespace VelunorAgent
