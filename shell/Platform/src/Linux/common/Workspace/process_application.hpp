#pragma once

#include <glib.h>

#include <memory>
#include <vector>

#include "VelunorPlatform/Linux/common/Workspace/active_window.hpp"
#include "VelunorPlatform/Workspace/workspace.hpp"

namespace VelunorPlatform::Linux {

// A live process as the workspace lists it: one object per process, named
// by the desktop's application identifier rule, its location from its
// desktop file where there is one. Its name is the one the desktop shows
// for it: the Name of the desktop file the launcher started it from, else
// of the one its window names (asked of the desktop's windows each time, so
// that one process's windows of several programs are each named right),
// else its window's class, else the Name of the desktop file its
// identifier names, else its program's name. The process is held by a pidfd, so
// the object never comes to mean another process that got the pid; its end
// is seen when the pidfd turns readable, on the main thread's GLib context.
// Main thread.
class ProcessApplication final : public RunningApplication, public std::enable_shared_from_this<ProcessApplication> {
 public:
  // None when no process has the pid, or it has ended.
  // Its windows are asked of `windows` while that lives.
  static std::shared_ptr<ProcessApplication> open(std::int32_t pid, std::weak_ptr<ActiveWindow> windows = {});
  ~ProcessApplication() override;
  ProcessApplication(const ProcessApplication&) = delete;
  ProcessApplication& operator=(const ProcessApplication&) = delete;

  std::int32_t processIdentifier() const override { return pid_; }
  std::optional<std::string> bundleIdentifier() const override { return bundleIdentifier_; }
  std::optional<std::string> displayName() const override;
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
  // The launcher's desktop file's Name: the process is that program.
  std::optional<std::string> launchedName_;
  std::weak_ptr<ActiveWindow> windows_;
  // The names its window gave last and the name they came to.
  mutable std::optional<WindowNames> windowNames_;
  mutable std::optional<std::string> windowName_;
  mutable bool terminated_ = false;
  guint watch_ = 0;
  // The watches told "running", to be told of the end.
  std::vector<std::weak_ptr<std::function<void(bool)>>> watchers_;
};

}  // namespace VelunorPlatform::Linux
