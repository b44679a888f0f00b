#include "VelunorAgent/Keys/key_event_snapshot.hpp"

namespace VelunorAgent {

std::optional<KeyEventSnapshot> KeyEventSnapshot::fromEvent(const VelunorPlatform::KeyEvent& event) noexcept {
  using VelunorPlatform::EventType;
  KeyEventSnapshot snapshot;
  switch (event.type) {
    case EventType::flagsChanged:
      snapshot.kind = Kind::flagsChanged;
      break;
    case EventType::keyDown:
      snapshot.kind = Kind::keyDown;
      break;
    case EventType::keyUp:
      snapshot.kind = Kind::keyUp;
      break;
    default:
      return std::nullopt;
  }
  snapshot.keyCode = event.keyCode;
  snapshot.modifiers = KeyModifiers::fromEventFlags(event.flags);
  snapshot.physicalModifiers = PhysicalModifiers::fromEventFlags(event.flags);
  snapshot.isRepeat = snapshot.kind != Kind::flagsChanged && event.autorepeat;
  return snapshot;
}

KeyEventSnapshot KeyEventSnapshot::ofKey(std::uint16_t keyCode, bool isModifier, bool press, bool again,
                                         KeyModifiers modifiers, std::optional<PhysicalModifiers> physical) noexcept {
  KeyEventSnapshot snapshot;
  snapshot.keyCode = keyCode;
  snapshot.kind = isModifier ? Kind::flagsChanged : press ? Kind::keyDown : Kind::keyUp;
  snapshot.isRepeat = !isModifier && press && again;
  snapshot.modifiers = modifiers;
  snapshot.physicalModifiers = physical;
  return snapshot;
}

}  // namespace VelunorAgent
