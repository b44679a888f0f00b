#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Workspace/workspace.hpp"

namespace VelunorAgent {

// One termination watch: it lasts while this handle is held.
class TerminationObservation {
 public:
  virtual ~TerminationObservation() = default;
};

// Questions about the running applications. Main thread.
class RunningApplications {
 public:
  using Process = std::shared_ptr<VelunorPlatform::RunningApplication>;

  virtual ~RunningApplications() = default;
  // Null when no application runs with that identifier.
  virtual Process process(std::int32_t pid) = 0;
  virtual std::optional<std::int32_t> frontmostPid() = 0;
  virtual std::optional<std::string> bundleIdentifier(const Process& process) = 0;
  virtual std::optional<std::string> applicationName(const Process& process) = 0;
  virtual bool same(const Process& a, const Process& b) = 0;
  virtual bool isTerminated(const Process& process) = 0;
  // Calls the handler in a main-queue task whenever the application reports
  // terminated, right after the call when it has quit already.
  virtual std::shared_ptr<TerminationObservation> observeTermination(const Process& process,
                                                                     std::function<void()> handler) = 0;
};

// A termination watch over the platform's watch of the terminated flag.
class KeyValueTermination final : public TerminationObservation {
 public:
  std::shared_ptr<void> observation;
};

class WorkspaceRunningApplications final : public RunningApplications {
 public:
  WorkspaceRunningApplications(VelunorPlatform::Workspace& workspace, VelunorPlatform::MainQueue& queue) noexcept
      : workspace_(&workspace), queue_(&queue) {}

  Process process(std::int32_t pid) override;
  std::optional<std::int32_t> frontmostPid() override;
  std::optional<std::string> bundleIdentifier(const Process& process) override;
  std::optional<std::string> applicationName(const Process& process) override;
  bool same(const Process& a, const Process& b) override;
  bool isTerminated(const Process& process) override;
  std::shared_ptr<TerminationObservation> observeTermination(const Process& process,
                                                             std::function<void()> handler) override;

 private:
  VelunorPlatform::Workspace* workspace_;
  VelunorPlatform::MainQueue* queue_;
};

}  // namespace VelunorAgent
