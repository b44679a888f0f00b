#pragma once

#include <memory>
#include <optional>

#include "VelunorAgent/TargetCapture/focus_watch.hpp"
#include "VelunorCore/generated/target_ports_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPorts {

// The shell's watch, carried to the core's threads unchanged: it is only
// ever touched on the main thread.
struct UncheckedWatch {
  std::shared_ptr<VelunorAgent::FocusWatch> watch;
};

// The core's handle on one focus watch. A watch made for a target this
// adapter does not hold holds nothing: it observes nothing and stopping it
// does nothing.
class DesktopFocusWatch final : public VelunorCore::FocusWatch {
 public:
  DesktopFocusWatch(std::optional<UncheckedWatch> held, VelunorPlatform::MainQueue& queue)
      : held_(std::move(held)), queue_(&queue) {}
  // The core may let go of the watch on any of its threads; the shell's
  // watch, and the observation it may still hold, go on the main thread.
  ~DesktopFocusWatch() override;
  DesktopFocusWatch(const DesktopFocusWatch&) = delete;
  DesktopFocusWatch& operator=(const DesktopFocusWatch&) = delete;

  bool observesElement() override;
  void stop() override;

 private:
  std::optional<UncheckedWatch> held_;
  VelunorPlatform::MainQueue* queue_;
};

}  // namespace VelunorPorts
