#pragma once

#include <cstdint>

namespace VelunorPlatform {

// The modifiers held with a key, one bit each, and which modifier keys are
// down, a bit for each side's key: how the simulated keyboard and the
// views' key presses carry them.
using ModifierFlags = std::uint64_t;
namespace ModifierFlag {
inline constexpr ModifierFlags capsLock = 0x10000;
inline constexpr ModifierFlags shift = 0x20000;
inline constexpr ModifierFlags control = 0x40000;
inline constexpr ModifierFlags option = 0x80000;
inline constexpr ModifierFlags command = 0x100000;
inline constexpr ModifierFlags function = 0x800000;
inline constexpr ModifierFlags leftControl = 0x0001;
inline constexpr ModifierFlags leftShift = 0x0002;
inline constexpr ModifierFlags rightShift = 0x0004;
inline constexpr ModifierFlags leftCommand = 0x0008;
inline constexpr ModifierFlags rightCommand = 0x0010;
inline constexpr ModifierFlags leftOption = 0x0020;
inline constexpr ModifierFlags rightOption = 0x0040;
inline constexpr ModifierFlags rightControl = 0x2000;
}  // namespace ModifierFlag

}  // namespace VelunorPlatform
