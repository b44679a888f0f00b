#pragma once

#include <functional>
#include <memory>
#include <string>

namespace VelunorPlatform::Linux {

// Each application that joins the accessibility bus's registry from now
// on, by its connection's name on the bus, told on the main thread's GLib
// context as the registry lists it, until this goes; the handler may end
// it. Only the registry's own list is heard, not the applications' lists
// of their children (see joinAccessibilityBus). The process must have
// joined the bus first.
class AccessibilityArrivals {
 public:
  // None when the bus does not answer.
  static std::unique_ptr<AccessibilityArrivals> listen(std::function<void(const std::string& busName)> arrived);
  ~AccessibilityArrivals();
  AccessibilityArrivals(const AccessibilityArrivals&) = delete;
  AccessibilityArrivals& operator=(const AccessibilityArrivals&) = delete;

 private:
  struct State;
  explicit AccessibilityArrivals(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace VelunorPlatform::Linux
