#pragma once

#include <memory>

#include "VelunorAgent/Workspace/system_disruptions.hpp"
#include "VelunorCore/generated/session_ports_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPorts {

// Tells the session that the machine goes to sleep or the user's session
// gave way. The start must not hold the core: it is posted to the main
// queue and returns at once, and each disruption then reaches the listener
// on the main thread. The stop waits for the main thread, after any start
// posted before it.
class DesktopDisruptions final : public VelunorCore::SystemDisruptions {
 public:
  DesktopDisruptions(VelunorPlatform::Workspace& workspace, VelunorPlatform::MainQueue& queue)
      : disruptions_(std::make_shared<VelunorAgent::WorkspaceDisruptions>(workspace)), queue_(&queue) {}

  void start(const std::shared_ptr<VelunorCore::DisruptionListener>& listener) override;
  void stop() override;

 private:
  std::shared_ptr<VelunorAgent::SystemDisruptions> disruptions_;
  VelunorPlatform::MainQueue* queue_;
};

}  // namespace VelunorPorts
