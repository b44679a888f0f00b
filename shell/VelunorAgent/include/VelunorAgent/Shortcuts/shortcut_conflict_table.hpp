#pragma once

#include <optional>

#include "VelunorAgent/Keys/hold_to_talk_key.hpp"
#include "VelunorAgent/Keys/replace_selection_shortcut.hpp"
#include "VelunorAgent/Shortcuts/shortcut_conflict.hpp"
#include "VelunorAgent/Shortcuts/system_shortcuts.hpp"

namespace VelunorAgent {

// Which hold keys and replace-selection shortcuts the system already uses.
// The first enabled hot key on the same key code whose command, shift,
// option and control bits equal the gesture's decides; caps lock and every
// other bit are ignored.
struct ShortcutConflictTable {
  static std::optional<ShortcutConflict> conflict(HoldToTalkKey key, const SystemShortcutReadings& readings);
  static std::optional<ShortcutConflict> conflict(const ReplaceSelectionShortcut& shortcut,
                                                  const SystemShortcutReadings& readings);
};

}  // namespace VelunorAgent
