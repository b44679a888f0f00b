#pragma once

#include <cstdint>

namespace VelunorAgent {

// The virtual key codes the agent names.
struct VirtualKey {
  static constexpr std::uint16_t function = 63;
  static constexpr std::uint16_t rightCommand = 54;
  static constexpr std::uint16_t command = 55;
  static constexpr std::uint16_t option = 58;
  static constexpr std::uint16_t rightOption = 61;
  static constexpr std::uint16_t space = 49;
  static constexpr std::uint16_t escape = 53;
  static constexpr std::uint16_t control = 59;
  static constexpr std::uint16_t rightControl = 62;
  static constexpr std::uint16_t returnKey = 36;
  static constexpr std::uint16_t shift = 56;
  static constexpr std::uint16_t rightShift = 60;
};

}  // namespace VelunorAgent
