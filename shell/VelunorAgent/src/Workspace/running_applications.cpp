#include "VelunorAgent/Workspace/running_applications.hpp"

namespace VelunorAgent {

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
  return process->displayName();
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

}  // namespace VelunorAgent
