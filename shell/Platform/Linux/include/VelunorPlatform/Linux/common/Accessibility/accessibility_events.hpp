#pragma once

#include <functional>
#include <memory>
#include <span>

typedef struct _AtspiEvent AtspiEvent;
typedef struct _AtspiAccessible AtspiAccessible;

namespace VelunorPlatform::Linux {

// The accessibility bus's events of the kinds named ("window:activate",
// "object:state-changed:focused"), handed to the handler on the main
// thread's GLib context until the listener goes; the handler may end it.
// The process must have joined the bus first.
class AccessibilityEvents {
 public:
  // None when the bus refuses one of the kinds. With an application, only
  // its events, which the bus sends this process alone.
  static std::unique_ptr<AccessibilityEvents> listen(std::span<const char* const> kinds,
                                                     std::function<void(const AtspiEvent&)> handler,
                                                     AtspiAccessible* application = nullptr);
  ~AccessibilityEvents();
  AccessibilityEvents(const AccessibilityEvents&) = delete;
  AccessibilityEvents& operator=(const AccessibilityEvents&) = delete;

 private:
  struct State;
  explicit AccessibilityEvents(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace VelunorPlatform::Linux
