#include "VelunorAgent/Workspace/application_activations.hpp"

namespace VelunorAgent {

using VelunorPlatform::DesktopEvent;

WorkspaceActivations::WorkspaceActivations(VelunorPlatform::Workspace& workspace)
    : WorkspaceActivations(workspace.events(), DesktopEvent::applicationActivated) {}

std::vector<WorkspaceActivations> WorkspaceActivations::localeAndTimeZoneChanges(
    VelunorPlatform::Workspace& workspace) {
  return {WorkspaceActivations(workspace.events(), DesktopEvent::localeChanged),
          WorkspaceActivations(workspace.events(), DesktopEvent::timeZoneChanged)};
}

void WorkspaceActivations::start(std::function<void()> handler) {
  if (observation_->token) return;
  observation_->token = events_->watch(event_, std::move(handler));
}

void WorkspaceActivations::stop() {
  if (!observation_->token) return;
  events_->unwatch(*observation_->token);
  observation_->token.reset();
}

}  // namespace VelunorAgent
