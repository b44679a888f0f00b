#pragma once

#include <cstdint>
#include <optional>

#include "VelunorAgent/Keys/hold_to_talk_key.hpp"
#include "VelunorAgent/Keys/key_modifiers.hpp"

namespace VelunorAgent::Linux {

// One key of a PC keyboard as the matchers know it.
struct PcKey {
  // The virtual key code of the agent's vocabulary.
  std::uint16_t keyCode = 0;
  // Set for the modifier keys: what holding the key adds.
  std::optional<KeyModifiers> modifier;
  friend bool operator==(const PcKey&, const PcKey&) = default;
};

// The agent's key vocabulary on a PC keyboard, in one table. The command
// keys are the Super keys, option the Alt keys, control and shift their own,
// each with its left and right key; right option is Alt_R, or
// ISO_Level3_Shift where the layout makes that key AltGr. Keys whose meaning
// the layout decides (modifiers, function and editing keys) are found by
// keysym; keys that type characters by their place on the keyboard (the X
// key code of the evdev rules), so that a layout moves neither.
struct PcKeyboard {
  // The keysym of the fn key, on the few keyboards whose firmware lets the
  // system see it at all.
  static constexpr std::uint32_t fnKeysym = 0x100811D0;
  // A key neither table names: still a key press, which ends a gesture of
  // modifiers alone, but no key any gesture is made of.
  static constexpr std::uint16_t unnamed = 0xFFFF;

  // The key a keysym means, for the keys the layout names.
  static std::optional<PcKey> named(std::uint32_t keysym) noexcept;
  // The key at this place of the keyboard, for the keys that type.
  static std::optional<std::uint16_t> placed(std::uint8_t xKeyCode) noexcept;
  // The X key with this code and first keysym: named first, then placed,
  // else unnamed.
  static PcKey resolve(std::uint8_t xKeyCode, std::uint32_t keysym) noexcept;
  // The keysym of a hold key's own key (the space bar for the chords, the
  // function key, the modifier's key).
  static std::uint32_t keysymOf(HoldToTalkKey key) noexcept;
  // The keysym of the left key of a modifier.
  static std::optional<std::uint32_t> keysymOf(KeyModifiers modifier) noexcept;
};

}  // namespace VelunorAgent::Linux
