#include "VelunorAgent/Workspace/running_applications.hpp"

#include <filesystem>

namespace VelunorAgent {

namespace {

// The location with its dot segments resolved and no trailing separator.
std::string standardised(std::string_view location) {
  auto path = std::filesystem::path(location).lexically_normal();
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path.string();
}

}  // namespace

RunningApplications::Process WorkspaceRunningApplications::process(std::int32_t pid) {
  return workspace_->runningApplication(pid);
}

std::optional<std::int32_t> WorkspaceRunningApplications::frontmostPid() {
  const auto front = workspace_->frontmostApplication();
  if (!front) return std::nullopt;
  return front->processIdentifier();
}

std::optional<std::string> WorkspaceRunningApplications::bundleIdentifier(const Process& process) {
  return process->bundleIdentifier();
}

std::optional<std::string> WorkspaceRunningApplications::applicationName(const Process& process) {
  return process->localizedName();
}

bool WorkspaceRunningApplications::same(const Process& a, const Process& b) { return a == b; }

bool WorkspaceRunningApplications::isTerminated(const Process& process) { return process->isTerminated(); }

std::shared_ptr<TerminationObservation> WorkspaceRunningApplications::observeTermination(
    const Process& process, std::function<void()> handler) {
  auto termination = std::make_shared<KeyValueTermination>();
  auto shared = std::make_shared<std::function<void()>>(std::move(handler));
  // The task finds nothing to call once the watch's handle was released.
  std::weak_ptr<std::function<void()>> weak = shared;
  termination->observation = process->watchTermination([queue = queue_, weak](bool terminated) {
    if (!terminated) return;
    queue->post([weak] {
      if (auto live = weak.lock()) (*live)();
    });
  });
  // The handler lives exactly as long as the watch.
  struct Watch {
    std::shared_ptr<void> platform;
    std::shared_ptr<std::function<void()>> handler;
  };
  termination->observation = std::make_shared<Watch>(Watch{std::move(termination->observation), std::move(shared)});
  return termination;
}

bool WorkspaceRunningApplications::otherInstance(VelunorPlatform::Workspace& workspace, std::string_view location) {
  const auto own = workspace.ownProcessIdentifier();
  const auto path = standardised(location);
  std::string bundleId;
  if (const auto self = workspace.runningApplication(own)) bundleId = self->bundleIdentifier().value_or("");
  for (const auto& application : workspace.runningApplications()) {
    if (application->bundleIdentifier() != bundleId) continue;
    if (application->processIdentifier() == own) continue;
    const auto bundle = application->bundleLocation();
    if (!bundle) continue;
    if (standardised(*bundle) == path) return true;
  }
  return false;
}

}  // namespace VelunorAgent
