#include "VelunorAgent/Keys/key_modifiers.hpp"

#include "VelunorAgent/Keys/physical_modifiers.hpp"

namespace VelunorAgent {

namespace Flag = VelunorPlatform::EventFlag;

KeyModifiers KeyModifiers::fromEventFlags(VelunorPlatform::EventFlags flags) noexcept {
  KeyModifiers modifiers;
  if (flags & Flag::command) modifiers.insert(command);
  if (flags & Flag::option) modifiers.insert(option);
  if (flags & Flag::control) modifiers.insert(control);
  if (flags & Flag::shift) modifiers.insert(shift);
  if (flags & Flag::function) modifiers.insert(function);
  return modifiers;
}

std::optional<PhysicalModifiers> PhysicalModifiers::fromEventFlags(VelunorPlatform::EventFlags flags) noexcept {
  const auto device = static_cast<RawValue>(flags & deviceMask);
  if (device == 0) return std::nullopt;
  return PhysicalModifiers(device);
}

bool PhysicalModifiers::contains(std::uint16_t keyCode) const noexcept {
  switch (keyCode) {
    case 59:
      return contains(leftControl);
    case 56:
      return contains(leftShift);
    case 60:
      return contains(rightShift);
    case 55:
      return contains(leftCommand);
    case 54:
      return contains(rightCommand);
    case 58:
      return contains(leftOption);
    case 61:
      return contains(rightOption);
    case 62:
      return contains(rightControl);
    default:
      return false;
  }
}

}  // namespace VelunorAgent
