#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "VelunorAgent/Keys/hold_to_talk_key.hpp"

namespace VelunorAgent {

// One system-wide hot key. Its modifiers are hot-key bits (hotKeyBits
// writes them): command 0x100, shift 0x200, caps lock 0x400, option 0x800,
// control 0x1000.
struct SystemHotKey {
  std::uint16_t keyCode = 0;
  std::uint32_t modifierBits = 0;
  bool enabled = false;
  friend bool operator==(const SystemHotKey&, const SystemHotKey&) = default;
};

// The two system settings that can take a hold key away.
struct SystemShortcutReadings {
  // What the fn key does of its own (0: nothing, so it is free); absent
  // where the desktop cannot tell, or does not see the key at all.
  std::optional<std::int64_t> fnUsage;
  std::vector<SystemHotKey> hotKeys;
  // The modifier keys the keyboard layout types characters with (AltGr and
  // the like): held to talk, they would take keys a person types.
  std::vector<HoldToTalkKey> typingKeys;
  // The desktop passes no modifier key pressed alone on to applications
  // (its shortcuts need another key with it).
  bool loneModifiersUnheard = false;
  friend bool operator==(const SystemShortcutReadings&, const SystemShortcutReadings&) = default;
};

class SystemShortcuts {
 public:
  virtual ~SystemShortcuts() = default;
  // Read afresh on every call; never fails.
  virtual SystemShortcutReadings readings() = 0;
};

}  // namespace VelunorAgent
