#pragma once

#include <functional>
#include <memory>

#include "VelunorAgent/Linux/common/Accessibility/atspi_element.hpp"

namespace VelunorAgent::Linux {

// Whether this process may read and write other applications: the
// accessibility bus answers and the toolkits' accessibility is on. With
// prompt, accessibility is turned on when it is off (applications started
// before may need restarting to take part). Bounded by the messaging
// time-out, times the patience; any thread.
bool isAccessibilityTrusted(bool prompt, BusPatience patience = {});

// Tells, on the thread's GLib main context, each time the toolkits'
// accessibility is turned off on the session bus (the bus's launcher
// announces its switch changing), for as long as it lives. Nothing without
// a session bus.
class AccessibilityTurnedOff {
 public:
  explicit AccessibilityTurnedOff(std::function<void()> told);
  ~AccessibilityTurnedOff();
  AccessibilityTurnedOff(const AccessibilityTurnedOff&) = delete;
  AccessibilityTurnedOff& operator=(const AccessibilityTurnedOff&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace VelunorAgent::Linux
