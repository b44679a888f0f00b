#pragma once

#include "VelunorAgent/Shortcuts/system_shortcuts.hpp"
#include "VelunorPlatform/Simulated/world_keyboard.hpp"

namespace VelunorAgent::Simulated {

// The shortcuts the simulated session keeps for itself, each an enabled
// system shortcut; the fn key is free where the session sees it at all.
class SessionShortcuts final : public SystemShortcuts {
 public:
  explicit SessionShortcuts(VelunorPlatform::Simulated::WorldKeyboard& keyboard) : keyboard_(&keyboard) {}

  SystemShortcutReadings readings() override;

 private:
  VelunorPlatform::Simulated::WorldKeyboard* keyboard_;
};

}  // namespace VelunorAgent::Simulated
