#pragma once

#include "VelunorAgent/Shortcuts/system_shortcuts.hpp"
#include "VelunorPlatform/Events/keyboard_events.hpp"

namespace VelunorAgent {

// The shortcuts the keyboard's own settings hold: what the globe key does
// and the table of the keyboard's shortcuts, read through its events.
// Unreadable settings give an absent globe value or no hot keys; entries
// that lack a field, hold one of another kind or outside its range are
// skipped.
class KeyboardSettingsShortcuts final : public SystemShortcuts {
 public:
  explicit KeyboardSettingsShortcuts(VelunorPlatform::KeyboardEvents& events) : events_(&events) {}

  SystemShortcutReadings readings() override;

 private:
  VelunorPlatform::KeyboardEvents* events_;
};

}  // namespace VelunorAgent
