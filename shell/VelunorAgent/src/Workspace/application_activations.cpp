#include "VelunorAgent/Workspace/application_activations.hpp"

namespace VelunorAgent {

namespace Notification = VelunorPlatform::WorkspaceNotification;

WorkspaceActivations::WorkspaceActivations(VelunorPlatform::Workspace& workspace)
    : WorkspaceActivations(workspace.workspaceCenter(), std::string(Notification::didActivateApplication)) {}

std::vector<WorkspaceActivations> WorkspaceActivations::localeAndTimeZoneChanges(
    VelunorPlatform::Workspace& workspace) {
  return {WorkspaceActivations(workspace.defaultCenter(), std::string(Notification::currentLocaleDidChange)),
          WorkspaceActivations(workspace.defaultCenter(), std::string(Notification::systemTimeZoneDidChange))};
}

void WorkspaceActivations::start(std::function<void()> handler) {
  if (observation_->token) return;
  observation_->token = center_->addObserver(name_, std::move(handler));
}

void WorkspaceActivations::stop() {
  if (!observation_->token) return;
  center_->removeObserver(*observation_->token);
  observation_->token.reset();
}

}  // namespace VelunorAgent
