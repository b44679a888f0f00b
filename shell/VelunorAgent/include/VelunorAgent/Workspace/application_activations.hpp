#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Workspace/workspace.hpp"

namespace VelunorAgent {

// The token of one watch of the desktop's events, shared by the copies of
// the value that made it.
struct ObservationToken {
  std::optional<VelunorPlatform::DesktopEvents::Token> token;
};

// Tells that an application became active; the handler learns nothing else.
class ApplicationActivations {
 public:
  virtual ~ApplicationActivations() = default;
  // A second start while observing does nothing: the first handler stays.
  virtual void start(std::function<void()> handler) = 0;
  virtual void stop() = 0;
};

// One of the desktop's events, watched on the main thread.
class WorkspaceActivations final : public ApplicationActivations {
 public:
  // Another program's window becoming the active one.
  explicit WorkspaceActivations(VelunorPlatform::Workspace& workspace);
  WorkspaceActivations(VelunorPlatform::DesktopEvents& events, VelunorPlatform::DesktopEvent event)
      : events_(&events), event_(event) {}

  // The locale's and the time zone's changes, in that order, each with its
  // own token.
  static std::vector<WorkspaceActivations> localeAndTimeZoneChanges(VelunorPlatform::Workspace& workspace);

  void start(std::function<void()> handler) override;
  void stop() override;
  VelunorPlatform::DesktopEvent event() const noexcept { return event_; }

 private:
  VelunorPlatform::DesktopEvents* events_;
  VelunorPlatform::DesktopEvent event_;
  std::shared_ptr<ObservationToken> observation_ = std::make_shared<ObservationToken>();
};

}  // namespace VelunorAgent
