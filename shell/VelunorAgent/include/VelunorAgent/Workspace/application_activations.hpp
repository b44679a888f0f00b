#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Workspace/workspace.hpp"

namespace VelunorAgent {

// The token of one notification observer, shared by the copies of the
// observer value that made it.
struct ObservationToken {
  std::optional<VelunorPlatform::NotificationCenter::Token> token;
};

// Tells that an application became active; the handler learns nothing else.
class ApplicationActivations {
 public:
  virtual ~ApplicationActivations() = default;
  // A second start while observing does nothing: the first handler stays.
  virtual void start(std::function<void()> handler) = 0;
  virtual void stop() = 0;
};

// One notification of a notification centre, observed on the main thread.
class WorkspaceActivations final : public ApplicationActivations {
 public:
  // The workspace's did-activate-application notification.
  explicit WorkspaceActivations(VelunorPlatform::Workspace& workspace);
  WorkspaceActivations(VelunorPlatform::NotificationCenter& center, std::string name)
      : center_(&center), name_(std::move(name)) {}

  // The current locale's and the system time zone's changes, in that
  // order, on the process's default centre, each with its own token.
  static std::vector<WorkspaceActivations> localeAndTimeZoneChanges(VelunorPlatform::Workspace& workspace);

  void start(std::function<void()> handler) override;
  void stop() override;
  const std::string& name() const noexcept { return name_; }

 private:
  VelunorPlatform::NotificationCenter* center_;
  std::string name_;
  std::shared_ptr<ObservationToken> observation_ = std::make_shared<ObservationToken>();
};

}  // namespace VelunorAgent
