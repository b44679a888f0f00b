#pragma once

// The move-to-Applications window's states as the core words them, in a
// settings state a held screen can publish.

#include <string>
#include <utility>
#include <vector>

#include "VelunorCore/generated/settings_screen.hpp"
#include "settings_screens.hpp"

namespace VelunorPresentation::Testing {

inline VelunorCore::MoveWindowControl moveControl(std::string id, std::string title,
                                                  VelunorCore::MoveWindowIntent intent, VelunorCore::ControlRole role,
                                                  bool enabled = true, bool busy = false) {
  return VelunorCore::MoveWindowControl{std::move(id), std::move(title), std::move(role), intent, enabled, busy};
}

inline VelunorCore::MoveWindowState moveWindow(std::string sentence,
                                               std::vector<VelunorCore::MoveWindowControl> controls) {
  return VelunorCore::MoveWindowState{true, "Move Velunor to Applications", std::move(sentence), std::move(controls)};
}

// Offered, and while the move runs: both buttons disabled, the move busy.
inline VelunorCore::MoveWindowState moveOffered(bool moving = false) {
  return moveWindow("Updates work best from there.",
                    {moveControl("move.notNow", "Not now", VelunorCore::MoveWindowIntent::notNow,
                                 VelunorCore::ControlRole{VelunorCore::ControlRole::quiet{}}, !moving),
                     moveControl("move.move", "Move to Applications", VelunorCore::MoveWindowIntent::move,
                                 VelunorCore::ControlRole{VelunorCore::ControlRole::primary{}}, !moving, moving)});
}
inline VelunorCore::MoveWindowState moveMoving() { return moveOffered(true); }

inline VelunorCore::MoveWindowState moveFailed() {
  return moveWindow("Drag the app to Applications and open it from there.",
                    {moveControl("move.close", "Close", VelunorCore::MoveWindowIntent::notNow,
                                 VelunorCore::ControlRole{VelunorCore::ControlRole::quiet{}})});
}

inline VelunorCore::SettingsState withMoveWindow(VelunorCore::MoveWindowState move) {
  VelunorCore::SettingsState state = settingsState();
  state.moveWindow = std::move(move);
  return state;
}

}  // namespace VelunorPresentation::Testing
