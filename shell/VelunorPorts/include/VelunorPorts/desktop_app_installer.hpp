#pragma once

#include <functional>
#include <memory>

#include "VelunorAgent/System/application_installing.hpp"
#include "VelunorCore/generated/settings_port_interfaces_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPorts {

// Tells the core whether this copy should move to where it is installed
// and carries the move out when the core asks. Whether a move is needed is
// decided once, from where the copy ran at creation: moving it by hand later
// changes nothing for this process.
class DesktopAppInstaller final : public VelunorCore::AppInstaller {
 public:
  // `quit` asks the application to terminate; it runs on the main thread.
  DesktopAppInstaller(std::shared_ptr<VelunorAgent::ApplicationInstalling> installer, std::function<void()> quit,
                      VelunorPlatform::MainQueue& queue);

  // Any thread; never asks the installing service again.
  bool needsMove() override { return needed_; }
  // Any thread; returns at once. On the main thread the move runs and the
  // reply hears its outcome exactly once, even when the core no longer
  // waits: a move that started is carried through. After `relaunching` the
  // application is asked to terminate, once the core has heard it.
  void moveAndRelaunch(const std::shared_ptr<VelunorCore::MoveReply>& reply) override;

 private:
  std::shared_ptr<VelunorAgent::ApplicationInstalling> installer_;
  std::function<void()> quit_;
  VelunorPlatform::MainQueue* queue_;
  bool needed_;
};

}  // namespace VelunorPorts
