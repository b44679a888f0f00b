#pragma once

#include <memory>

#include "VelunorAgent/Workspace/application_chooser.hpp"
#include "VelunorCore/generated/settings_port_interfaces_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPorts {

// Lets the person pick an application for the core's settings: the panel
// opens on the main thread and the reply is answered when it closes, with
// the application's bundle identifier or none when it was dismissed. A
// choice whose task was cancelled, or whose panel failed, is not answered:
// the core then takes the reply as unanswered.
class DesktopAppChooser final : public VelunorCore::AppChooser {
 public:
  DesktopAppChooser(std::shared_ptr<VelunorAgent::ApplicationChooser> chooser, VelunorPlatform::MainQueue& queue)
      : chooser_(std::move(chooser)), queue_(&queue) {}

  void choose(const std::shared_ptr<VelunorCore::ChooseReply>& reply) override;

 private:
  std::shared_ptr<VelunorAgent::ApplicationChooser> chooser_;
  VelunorPlatform::MainQueue* queue_;
};

// The display name of an installed application, read on the main thread.
class DesktopAppNames final : public VelunorCore::AppNames {
 public:
  DesktopAppNames(std::shared_ptr<VelunorAgent::ApplicationNames> names, VelunorPlatform::MainQueue& queue)
      : names_(std::move(names)), queue_(&queue) {}

  std::optional<std::string> name(const std::string& bundleId) override;

 private:
  std::shared_ptr<VelunorAgent::ApplicationNames> names_;
  VelunorPlatform::MainQueue* queue_;
};

}  // namespace VelunorPorts
