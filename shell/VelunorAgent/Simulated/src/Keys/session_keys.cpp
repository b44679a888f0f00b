#include "VelunorAgent/Simulated/Keys/session_keys.hpp"

namespace VelunorAgent::Simulated {

namespace Flag = VelunorPlatform::ModifierFlag;
using VelunorPlatform::Simulated::SessionKey;

KeyModifiers modifiersOf(VelunorPlatform::ModifierFlags flags) noexcept {
  KeyModifiers modifiers;
  if (flags & Flag::command) modifiers.insert(KeyModifiers::command);
  if (flags & Flag::option) modifiers.insert(KeyModifiers::option);
  if (flags & Flag::control) modifiers.insert(KeyModifiers::control);
  if (flags & Flag::shift) modifiers.insert(KeyModifiers::shift);
  if (flags & Flag::function) modifiers.insert(KeyModifiers::function);
  return modifiers;
}

std::optional<PhysicalModifiers> physicalModifiersOf(VelunorPlatform::ModifierFlags flags) noexcept {
  const auto sides = static_cast<PhysicalModifiers::RawValue>(flags & PhysicalModifiers::deviceMask);
  if (sides == 0) return std::nullopt;
  return PhysicalModifiers(sides);
}

KeyEventSnapshot snapshotOf(const SessionKey& key) noexcept {
  KeyEventSnapshot snapshot;
  switch (key.change) {
    case SessionKey::Change::modifier:
      snapshot.kind = KeyEventSnapshot::Kind::modifierChanged;
      break;
    case SessionKey::Change::down:
      snapshot.kind = KeyEventSnapshot::Kind::keyDown;
      break;
    case SessionKey::Change::up:
      snapshot.kind = KeyEventSnapshot::Kind::keyUp;
      break;
  }
  snapshot.keyCode = key.keyCode;
  snapshot.modifiers = modifiersOf(key.modifiers);
  snapshot.physicalModifiers = physicalModifiersOf(key.modifiers);
  snapshot.isRepeat = key.change != SessionKey::Change::modifier && key.repeat;
  return snapshot;
}

}  // namespace VelunorAgent::Simulated
