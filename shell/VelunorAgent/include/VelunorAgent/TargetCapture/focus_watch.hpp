#pragma once

#include <functional>

#include "VelunorAgent/TargetCapture/target_identity.hpp"

namespace VelunorAgent {

// One running watch of a captured target's focus. Every change but a text
// change ends it. Main thread.
class FocusWatch {
 public:
  using Handler = std::function<void(FocusChange)>;

  explicit FocusWatch(Handler handler) : handler_(std::move(handler)) {}

  bool isActive() const noexcept { return static_cast<bool>(handler_); }
  bool observesElement() const noexcept { return observesElement_; }

  // Ends the watch without telling its handler.
  void stop();
  void report(FocusChange change);

 private:
  friend class AccessibilityTargetCapture;

  Handler handler_;
  // Undoes the observation; set once the observation runs.
  std::function<void()> stopping_;
  bool observesElement_ = false;
};

}  // namespace VelunorAgent
