#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "VelunorAgent/Keys/hold_to_talk_key.hpp"
#include "VelunorAgent/Keys/key_event_snapshot.hpp"
#include "VelunorAgent/Simulated/Keys/session_keys.hpp"

// Key events as a real keyboard sends them, and printers that make a failed
// table row readable.
namespace VelunorAgent {

inline void PrintTo(KeyModifiers modifiers, std::ostream* out) { *out << "modifiers " << +modifiers.rawValue(); }
inline void PrintTo(HoldToTalkKey key, std::ostream* out) { *out << key.rawValue(); }

namespace testing {

using VelunorPlatform::ModifierFlags;
namespace Flag = VelunorPlatform::ModifierFlag;

// The flags with one modifier key held.
inline constexpr ModifierFlags fnHeld = Flag::function;
inline constexpr ModifierFlags leftOptionHeld = Flag::option | Flag::leftOption;
inline constexpr ModifierFlags rightOptionHeld = Flag::option | Flag::rightOption;
inline constexpr ModifierFlags bothOptionsHeld = Flag::option | Flag::leftOption | Flag::rightOption;
inline constexpr ModifierFlags leftShiftHeld = Flag::shift | Flag::leftShift;
inline constexpr ModifierFlags rightShiftHeld = Flag::shift | Flag::rightShift;
inline constexpr ModifierFlags leftCommandHeld = Flag::command | Flag::leftCommand;
inline constexpr ModifierFlags rightCommandHeld = Flag::command | Flag::rightCommand;
inline constexpr ModifierFlags leftControlHeld = Flag::control | Flag::leftControl;

// Key codes that are not named keys of the agent.
inline constexpr std::uint16_t capsLockKey = 57;
inline constexpr std::uint16_t letterA = 0;
inline constexpr std::uint16_t letterK = 40;
inline constexpr std::uint16_t f5Key = 96;

using VelunorPlatform::Simulated::SessionKey;

inline KeyEventSnapshot snapshotOf(SessionKey::Change change, std::uint16_t code, ModifierFlags flags, bool repeat) {
  return VelunorAgent::Simulated::snapshotOf(SessionKey{change, code, repeat, flags, 0});
}
// A modifier key went up or down: the flags after the change.
inline KeyEventSnapshot changed(std::uint16_t code, ModifierFlags flags) {
  return snapshotOf(SessionKey::Change::modifier, code, flags, false);
}
inline KeyEventSnapshot down(std::uint16_t code, ModifierFlags flags = 0) {
  return snapshotOf(SessionKey::Change::down, code, flags, false);
}
inline KeyEventSnapshot repeat(std::uint16_t code, ModifierFlags flags = 0) {
  return snapshotOf(SessionKey::Change::down, code, flags, true);
}
inline KeyEventSnapshot up(std::uint16_t code, ModifierFlags flags = 0) {
  return snapshotOf(SessionKey::Change::up, code, flags, false);
}
// A function key: the keyboard reports the fn flag with it.
inline KeyEventSnapshot functionDown(std::uint16_t code, ModifierFlags flags = 0) {
  return down(code, flags | Flag::function);
}
inline KeyEventSnapshot functionUp(std::uint16_t code, ModifierFlags flags = 0) {
  return up(code, flags | Flag::function);
}

}  // namespace testing
}  // namespace VelunorAgent
