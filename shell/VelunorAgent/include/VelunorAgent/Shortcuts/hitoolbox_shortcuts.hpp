#pragma once

#include "VelunorAgent/Shortcuts/system_shortcuts.hpp"
#include "VelunorPlatform/Events/keyboard_events.hpp"

namespace VelunorAgent {

// The globe key preference and the symbolic hot key table of the system.
// Unreadable settings give an absent globe value or no hot keys; entries
// that lack a field, hold one of another kind or outside its range are
// skipped.
class HIToolboxShortcuts final : public SystemShortcuts {
 public:
  explicit HIToolboxShortcuts(VelunorPlatform::KeyboardEvents& events) : events_(&events) {}

  SystemShortcutReadings readings() override;

 private:
  VelunorPlatform::KeyboardEvents* events_;
};

}  // namespace VelunorAgent
