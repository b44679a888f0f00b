#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelunorPlatform/Workspace/desktop_events.hpp"

namespace VelunorPlatform {

// A running application as the workspace lists it. Its termination watch
// calls the handler on the main thread with the terminated flag: once at
// once, then on every change, while the returned handle is held.
class RunningApplication {
 public:
  virtual ~RunningApplication() = default;
  virtual std::int32_t processIdentifier() const = 0;
  virtual std::optional<std::string> bundleIdentifier() const = 0;
  // The name the desktop shows for it: its desktop file's (Name), else
  // its window's or its program's.
  virtual std::optional<std::string> displayName() const = 0;
  // Where its desktop file is, when it has one.
  virtual std::optional<std::string> desktopFile() const = 0;
  virtual bool isTerminated() const = 0;
  virtual std::shared_ptr<void> watchTermination(std::function<void(bool terminated)> handler) = 0;
};

// What the chooser of a program's desktop entry is asked to show: the
// folder it opens at (a path or a file URL).
struct FileChooserRequest {
  std::string directory;
};

// What a program's desktop entry says of it: the identifier it is known
// by and the name it shows, when it gives one.
struct ApplicationEntry {
  std::string identifier;
  std::optional<std::string> name;
  friend bool operator==(const ApplicationEntry&, const ApplicationEntry&) = default;
};

// The running applications, this process, the desktop's events, URLs
// and the open panel. Main thread.
class Workspace {
 public:
  virtual ~Workspace() = default;

  virtual std::shared_ptr<RunningApplication> runningApplication(std::int32_t pid) = 0;
  virtual std::vector<std::shared_ptr<RunningApplication>> runningApplications() = 0;
  virtual std::shared_ptr<RunningApplication> frontmostApplication() = 0;
  virtual std::int32_t ownProcessIdentifier() = 0;

  // What the desktop tells of the session and its programs.
  virtual DesktopEvents& events() = 0;

  virtual bool openURL(std::string_view url) = 0;
  virtual std::optional<std::string> urlForApplication(std::string_view bundleIdentifier) = 0;
  // The entry of the program whose desktop file is at that location.
  virtual std::optional<ApplicationEntry> applicationEntry(std::string_view location) = 0;
  // Shows the file chooser; the handler gets the chosen location, or none
  // when the user cancelled.
  virtual void runFileChooser(const FileChooserRequest& request,
                              std::function<void(std::optional<std::string> chosen)> handler) = 0;
};

}  // namespace VelunorPlatform
