#include "common/Workspace/process_application.hpp"

#include <glib-unix.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "VelunorPlatform/Linux/common/Workspace/application_identity.hpp"
#include "common/Workspace/desktop_entries.hpp"

namespace VelunorPlatform::Linux {

namespace {

// The C library's own declaration of it is not C++'s.
int openPidfd(std::int32_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

bool hasEnded(int pidfd) {
  pollfd entry{pidfd, POLLIN, 0};
  return ::poll(&entry, 1, 0) > 0;
}

}  // namespace

std::shared_ptr<ProcessApplication> ProcessApplication::open(std::int32_t pid, std::weak_ptr<ActiveWindow> windows) {
  if (pid <= 0) return nullptr;
  const int pidfd = openPidfd(pid);
  if (pidfd < 0) return nullptr;
  // An ended process that is not reaped yet still has its pid.
  if (hasEnded(pidfd)) {
    ::close(pidfd);
    return nullptr;
  }
  std::shared_ptr<ProcessApplication> application(new ProcessApplication(pid, pidfd));
  auto& self = *application;
  self.identifier_ = applicationIdentifier(pid);
  if (self.identifier_) self.bundleIdentifier_ = bundleIdentifierOf(*self.identifier_);
  self.windows_ = std::move(windows);
  self.location_ = launchedDesktopFile(pid);
  if (self.location_) {
    if (auto entry = readDesktopEntry(*self.location_)) self.launchedName_ = entry->name;
  } else if (self.identifier_) {
    self.location_ = installedDesktopFile(*self.identifier_);
    if (self.location_) {
      if (auto entry = readDesktopEntry(*self.location_)) self.name_ = entry->name;
    }
  }
  if (!self.name_) self.name_ = executableName(pid);
  return application;
}

std::optional<std::string> ProcessApplication::displayName() const {
  if (launchedName_) return launchedName_;
  // A program started by another's name (an interpreter's, a launcher
  // script's) is named by its window, not by the program the process runs.
  const auto windows = windows_.lock();
  auto names = windows ? windows->windowNames(pid_) : std::nullopt;
  if (names && names != windowNames_) {
    windowNames_ = names;
    windowName_.reset();
    if (const auto file = desktopFileNamedBy(*names)) {
      if (auto entry = readDesktopEntry(*file)) windowName_ = entry->name;
    }
    if (!windowName_ && !names->windowClass.empty()) windowName_ = names->windowClass;
  }
  if (names && windowName_) return windowName_;
  return name_;
}

ProcessApplication::ProcessApplication(std::int32_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}

ProcessApplication::~ProcessApplication() {
  if (watch_ != 0) g_source_remove(watch_);
  ::close(pidfd_);
}

bool ProcessApplication::isTerminated() const {
  if (!terminated_ && hasEnded(pidfd_)) terminated_ = true;
  return terminated_;
}

std::shared_ptr<void> ProcessApplication::watchTermination(std::function<void(bool terminated)> handler) {
  auto watcher = std::make_shared<std::function<void(bool)>>(std::move(handler));
  const bool terminated = isTerminated();
  if (!terminated) {
    std::erase_if(watchers_, [](const auto& weak) { return weak.expired(); });
    watchers_.push_back(watcher);
    if (watch_ == 0) watch_ = g_unix_fd_add(pidfd_, G_IO_IN, &ProcessApplication::ended, this);
  }
  (*watcher)(terminated);
  return watcher;
}

gboolean ProcessApplication::ended(gint, GIOCondition, gpointer data) {
  auto& application = *static_cast<ProcessApplication*>(data);
  application.watch_ = 0;
  application.terminated_ = true;
  // A watcher may let the last handle of the application go.
  const auto alive = application.shared_from_this();
  const auto watchers = std::move(application.watchers_);
  for (const auto& weak : watchers) {
    if (auto watcher = weak.lock()) (*watcher)(true);
  }
  return G_SOURCE_REMOVE;
}

}  // namespace VelunorPlatform::Linux
