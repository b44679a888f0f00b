#pragma once

#include <cstdint>

#include "VelunorAgent/Keys/key_modifiers.hpp"

namespace VelunorAgent {

// The hot-key modifier bits of a system shortcut's reading, which the
// conflict table compares: every desktop's reader of its shortcuts writes
// them so.
inline std::uint32_t hotKeyBits(KeyModifiers modifiers) {
  std::uint32_t bits = 0;
  if (modifiers.contains(KeyModifiers::command)) bits |= 0x100;
  if (modifiers.contains(KeyModifiers::shift)) bits |= 0x200;
  if (modifiers.contains(KeyModifiers::option)) bits |= 0x800;
  if (modifiers.contains(KeyModifiers::control)) bits |= 0x1000;
  return bits;
}

}  // namespace VelunorAgent
