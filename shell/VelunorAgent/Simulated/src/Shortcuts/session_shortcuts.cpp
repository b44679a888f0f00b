#include "VelunorAgent/Simulated/Shortcuts/session_shortcuts.hpp"

#include "VelunorAgent/Shortcuts/hot_key_bits.hpp"
#include "VelunorAgent/Simulated/Keys/session_keys.hpp"

namespace VelunorAgent::Simulated {

SystemShortcutReadings SessionShortcuts::readings() {
  SystemShortcutReadings readings;
  if (keyboard_->seesFnKey()) readings.fnUsage = 0;
  for (const auto& shortcut : keyboard_->reservedShortcuts())
    readings.hotKeys.push_back({shortcut.keyCode, hotKeyBits(modifiersOf(shortcut.modifiers)), true});
  return readings;
}

}  // namespace VelunorAgent::Simulated
