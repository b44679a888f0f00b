#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include "VelunorCore/generated/core_events_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPorts {

// Carries every core event to the main thread. The core calls it on its own
// threads and never waits: each event is posted to the main queue, so the
// handler sees the events in the order the core sent them and never runs on
// the core's calling thread. An event that finds no handler there, or no
// observer any more, is dropped.
class DesktopCoreObserver final : public VelunorCore::CoreObserver,
                                  public std::enable_shared_from_this<DesktopCoreObserver> {
 public:
  explicit DesktopCoreObserver(VelunorPlatform::MainQueue& queue) : queue_(&queue) {}

  std::expected<void, VelunorCore::BoundaryError<VelunorCore::PortFailure>> onEvent(
      const VelunorCore::CoreEvent& event) override;

  // Main thread only; set once, at launch, to the event router.
  std::optional<std::function<void(const VelunorCore::CoreEvent&)>> handler;

 private:
  VelunorPlatform::MainQueue* queue_;
};

}  // namespace VelunorPorts
