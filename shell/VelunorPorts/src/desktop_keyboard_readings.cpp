#include "VelunorPorts/desktop_keyboard_readings.hpp"

#include "VelunorAgent/Shortcuts/shortcut_conflict_table.hpp"
#include "VelunorPorts/key_registration.hpp"
#include "VelunorPorts/on_main.hpp"

namespace VelunorPorts {

std::optional<VelunorCore::KeyConflict> DesktopKeyboardReadings::conflict(const VelunorCore::HoldKey& key) {
  const auto shell = shellKey(key);
  if (!shell) return std::nullopt;
  return onMain(*queue_, [&] { return VelunorAgent::ShortcutConflictTable::conflict(*shell, shortcuts_->readings()); });
}

}  // namespace VelunorPorts
