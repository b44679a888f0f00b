#include "VelunorAgent/Workspace/system_disruptions.hpp"

namespace VelunorAgent {

namespace Notification = VelunorPlatform::WorkspaceNotification;

WorkspaceDisruptions::WorkspaceDisruptions(VelunorPlatform::Workspace& workspace)
    : center_(&workspace.workspaceCenter()),
      names_{{std::string(Notification::willSleep), SystemDisruption::sleep},
             {std::string(Notification::sessionDidResignActive), SystemDisruption::sessionResigned}} {}

void WorkspaceDisruptions::start(std::function<void(SystemDisruption)> handler) {
  if (!observation_->tokens.empty()) return;
  auto shared = std::make_shared<std::function<void(SystemDisruption)>>(std::move(handler));
  for (const auto& [name, disruption] : names_)
    observation_->tokens.push_back(center_->addObserver(name, [shared, disruption] { (*shared)(disruption); }));
}

void WorkspaceDisruptions::stop() {
  for (const auto token : observation_->tokens) center_->removeObserver(token);
  observation_->tokens.clear();
}

}  // namespace VelunorAgent
