#pragma once

#include <memory>
#include <string>

#include "VelunorAgent/Shortcuts/system_shortcuts.hpp"

namespace VelunorAgent::Linux {

// The keys another X client holds: each gesture a hold key or its
// replace-selection shortcut is made of (a function key, the space bar
// with its modifiers) is grabbed on the root window and released at once;
// the server refuses a grab another client (the window manager, a desktop
// shortcut, any application) has, and those refusals are the system's
// shortcuts. The fn key has no usage to conflict with, but most PC
// keyboards keep it in their firmware: unless the keyboard mapping has a
// key for it, its usage is unknown, which takes fn out of the keys offered.
// Nothing is held after a reading; an unreachable server gives no readings.
class X11GrabShortcuts final : public SystemShortcuts {
 public:
  // The display to connect to; empty for $DISPLAY.
  explicit X11GrabShortcuts(std::string display);
  ~X11GrabShortcuts() override;
  X11GrabShortcuts(const X11GrabShortcuts&) = delete;
  X11GrabShortcuts& operator=(const X11GrabShortcuts&) = delete;

  SystemShortcutReadings readings() override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace VelunorAgent::Linux
