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

std::optional<PhysicalModifiers> PhysicalModifiers::ofKey(std::uint16_t keyCode) noexcept {
  switch (keyCode) {
    case 59:
      return leftControl;
    case 56:
      return leftShift;
    case 60:
      return rightShift;
    case 55:
      return leftCommand;
    case 54:
      return rightCommand;
    case 58:
      return leftOption;
    case 61:
      return rightOption;
    case 62:
      return rightControl;
    default:
      return std::nullopt;
  }
}

bool PhysicalModifiers::contains(std::uint16_t keyCode) const noexcept {
  const auto bit = ofKey(keyCode);
  return bit && contains(*bit);
}

}  // namespace VelunorAgent
