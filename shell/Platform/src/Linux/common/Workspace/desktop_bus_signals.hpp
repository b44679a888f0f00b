#pragma once

#include <memory>

#include "VelunorPlatform/Workspace/desktop_events.hpp"

namespace VelunorPlatform::Linux {

// The desktop's signals of its events, told on the main thread's GLib
// context while the object lives:
// - will sleep: logind's PrepareForSleep(true), on the system bus;
// - screen locked: the screen saver's ActiveChanged(true)
//   (org.freedesktop.ScreenSaver, on the session bus), the session locked
//   or blanked;
// - the time zone and the locale changed: timedated's and localed's
//   PropertiesChanged for their Timezone and Locale, on the system bus.
// Where a bus or its service is missing (no system bus in a container, no
// screen saver in the session), that event is never told. Waking from sleep
// and unlocking are no events of the desktop's. Main thread.
class DesktopBusSignals {
 public:
  explicit DesktopBusSignals(DesktopEventHub& events);
  ~DesktopBusSignals();
  DesktopBusSignals(const DesktopBusSignals&) = delete;
  DesktopBusSignals& operator=(const DesktopBusSignals&) = delete;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace VelunorPlatform::Linux
