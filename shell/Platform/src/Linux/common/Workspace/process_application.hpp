#pragma once

#include <glib.h>

#include <memory>
#include <vector>

#include "VelunorPlatform/Workspace/workspace.hpp"

namespace VelunorPlatform::Linux {

// A live process as the workspace lists it: one object per process, named
// by the desktop's application identifier rule, its name and location from
// its desktop file where there is one. The process is held by a pidfd, so
// the object never comes to mean another process that got the pid; its end
// is seen when the pidfd turns readable, on the main thread's GLib context.
// Main thread.
class ProcessApplication final : public RunningApplication, public std::enable_shared_from_this<ProcessApplication> {
 public:
  // None when no process has the pid, or it has ended.
  static std::shared_ptr<ProcessApplication> open(std::int32_t pid);
  ~ProcessApplication() override;
  ProcessApplication(const ProcessApplication&) = delete;
  ProcessApplication& operator=(const ProcessApplication&) = delete;

  std::int32_t processIdentifier() const override { return pid_; }
  std::optional<std::string> bundleIdentifier() const override { return bundleIdentifier_; }
  std::optional<std::string> displayName() const override { return name_; }
  std::optional<std::string> desktopFile() const override { return location_; }
  bool isTerminated() const override;
  std::shared_ptr<void> watchTermination(std::function<void(bool terminated)> handler) override;

 private:
  ProcessApplication(std::int32_t pid, int pidfd);
  static gboolean ended(gint fd, GIOCondition condition, gpointer self);

  std::int32_t pid_;
  int pidfd_;
  std::optional<std::string> identifier_;
  std::optional<std::string> bundleIdentifier_;
  std::optional<std::string> name_;
  std::optional<std::string> location_;
  mutable bool terminated_ = false;
  guint watch_ = 0;
  // The watches told "running", to be told of the end.
  std::vector<std::weak_ptr<std::function<void(bool)>>> watchers_;
};

}  // namespace VelunorPlatform::Linux
