#include "VelunorAgent/Workspace/system_disruptions.hpp"

#include <array>

namespace VelunorAgent {

namespace {

using VelunorPlatform::DesktopEvent;

// The desktop's events that are disruptions, and what each is.
constexpr std::array<std::pair<DesktopEvent, SystemDisruption>, 2> disruptions{{
    {DesktopEvent::willSleep, SystemDisruption::sleep},
    {DesktopEvent::screenLocked, SystemDisruption::sessionResigned},
}};

}  // namespace

WorkspaceDisruptions::WorkspaceDisruptions(VelunorPlatform::Workspace& workspace) : events_(&workspace.events()) {}

void WorkspaceDisruptions::start(std::function<void(SystemDisruption)> handler) {
  if (!observation_->tokens.empty()) return;
  auto shared = std::make_shared<std::function<void(SystemDisruption)>>(std::move(handler));
  for (const auto& [event, disruption] : disruptions)
    observation_->tokens.push_back(events_->watch(event, [shared, disruption] { (*shared)(disruption); }));
}

void WorkspaceDisruptions::stop() {
  for (const auto token : observation_->tokens) events_->unwatch(token);
  observation_->tokens.clear();
}

}  // namespace VelunorAgent
