#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "VelunorAgent/Keys/hold_to_talk_key.hpp"
#include "VelunorAgent/Keys/key_event_snapshot.hpp"

// Key events as a real keyboard sends them, and printers that make a failed
// table row readable.
namespace VelunorAgent {

inline void PrintTo(KeyModifiers modifiers, std::ostream* out) { *out << "modifiers " << +modifiers.rawValue(); }
inline void PrintTo(HoldToTalkKey key, std::ostream* out) { *out << key.rawValue(); }

namespace testing {

using VelunorPlatform::EventFlags;
namespace Flag = VelunorPlatform::EventFlag;

// Every event of the keyboard also carries the non-coalesced bit, which is
// neither a modifier nor a device bit.
inline constexpr EventFlags nonCoalesced = 0x100;

// The flags with one modifier key held.
inline constexpr EventFlags fnHeld = Flag::function;
inline constexpr EventFlags leftOptionHeld = Flag::option | Flag::leftOption;
inline constexpr EventFlags rightOptionHeld = Flag::option | Flag::rightOption;
inline constexpr EventFlags bothOptionsHeld = Flag::option | Flag::leftOption | Flag::rightOption;
inline constexpr EventFlags leftShiftHeld = Flag::shift | Flag::leftShift;
inline constexpr EventFlags rightShiftHeld = Flag::shift | Flag::rightShift;
inline constexpr EventFlags leftCommandHeld = Flag::command | Flag::leftCommand;
inline constexpr EventFlags rightCommandHeld = Flag::command | Flag::rightCommand;
inline constexpr EventFlags leftControlHeld = Flag::control | Flag::leftControl;

// Key codes that are not named keys of the agent.
inline constexpr std::uint16_t capsLockKey = 57;
inline constexpr std::uint16_t letterA = 0;
inline constexpr std::uint16_t letterK = 40;
inline constexpr std::uint16_t f5Key = 96;

inline KeyEventSnapshot snapshotOf(VelunorPlatform::EventType type, std::uint16_t code, EventFlags flags, bool repeat) {
  const auto snapshot =
      KeyEventSnapshot::fromEvent(VelunorPlatform::KeyEvent{type, code, repeat, flags | nonCoalesced, 0});
  EXPECT_TRUE(snapshot.has_value());
  return snapshot.value_or(KeyEventSnapshot{});
}
// A modifier key went up or down: the flags after the change.
inline KeyEventSnapshot changed(std::uint16_t code, EventFlags flags) {
  return snapshotOf(VelunorPlatform::EventType::flagsChanged, code, flags, false);
}
inline KeyEventSnapshot down(std::uint16_t code, EventFlags flags = 0) {
  return snapshotOf(VelunorPlatform::EventType::keyDown, code, flags, false);
}
inline KeyEventSnapshot repeat(std::uint16_t code, EventFlags flags = 0) {
  return snapshotOf(VelunorPlatform::EventType::keyDown, code, flags, true);
}
inline KeyEventSnapshot up(std::uint16_t code, EventFlags flags = 0) {
  return snapshotOf(VelunorPlatform::EventType::keyUp, code, flags, false);
}
// A function key: the keyboard reports the fn flag with it.
inline KeyEventSnapshot functionDown(std::uint16_t code, EventFlags flags = 0) {
  return down(code, flags | Flag::function);
}
inline KeyEventSnapshot functionUp(std::uint16_t code, EventFlags flags = 0) {
  return up(code, flags | Flag::function);
}

}  // namespace testing
}  // namespace VelunorAgent
