#pragma once

#include <memory>

#include "VelunorCore/generated/settings_port_interfaces_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorShellSupport/app_updating.hpp"

namespace VelunorPorts {

// The core's form of an update state: a version carries only the text
// shown to people, a failure no case names is `other` without its code.
VelunorCore::UpdaterState updaterState(const VelunorShellSupport::UpdateState& state);

// The shell's software updates for the core's settings, on the main thread.
class DesktopUpdater final : public VelunorCore::Updater {
 public:
  DesktopUpdater(std::shared_ptr<VelunorShellSupport::AppUpdating> updates, VelunorPlatform::MainQueue& queue)
      : updates_(std::move(updates)), queue_(&queue) {}

  VelunorCore::UpdaterState state() override;
  // Every later state reaches the changes object.
  void observe(const std::shared_ptr<VelunorCore::UpdaterChanges>& changes) override;
  bool automaticallyInstalls() override;
  void setAutomaticallyInstalls(bool on) override;
  void checkNow() override;
  void installNow() override;

 private:
  std::shared_ptr<VelunorShellSupport::AppUpdating> updates_;
  VelunorPlatform::MainQueue* queue_;
};

}  // namespace VelunorPorts
