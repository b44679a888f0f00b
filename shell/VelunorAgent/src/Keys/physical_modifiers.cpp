#include "VelunorAgent/Keys/physical_modifiers.hpp"

namespace VelunorAgent {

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
