#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VelunorPlatform {

// A running application as the workspace lists it. Its termination watch
// calls the handler on the main thread with the terminated flag: once at
// once, then on every change, while the returned handle is held.
class RunningApplication {
 public:
  virtual ~RunningApplication() = default;
  virtual std::int32_t processIdentifier() const = 0;
  virtual std::optional<std::string> bundleIdentifier() const = 0;
  virtual std::optional<std::string> localizedName() const = 0;
  virtual std::optional<std::string> bundleLocation() const = 0;
  virtual bool isTerminated() const = 0;
  virtual std::shared_ptr<void> watchTermination(std::function<void(bool terminated)> handler) = 0;
};

// The notifications the facility posts.
namespace WorkspaceNotification {
inline constexpr std::string_view didActivateApplication = "workspace.didActivateApplication";
inline constexpr std::string_view willSleep = "workspace.willSleep";
inline constexpr std::string_view sessionDidResignActive = "workspace.sessionDidResignActive";
inline constexpr std::string_view currentLocaleDidChange = "locale.currentLocaleDidChange";
inline constexpr std::string_view systemTimeZoneDidChange = "timeZone.systemTimeZoneDidChange";
}  // namespace WorkspaceNotification

// A notification centre: observers run on the main thread; the token names
// the observation for its removal.
class NotificationCenter {
 public:
  using Token = std::uint64_t;
  virtual ~NotificationCenter() = default;
  virtual Token addObserver(std::string_view name, std::function<void()> handler) = 0;
  virtual void removeObserver(Token token) = 0;
};

// What an open panel is asked to show.
struct OpenPanelRequest {
  std::string directory;
  std::string allowedContentType;
  bool allowsMultipleSelection = false;
  bool canChooseDirectories = false;
  bool canChooseFiles = true;
  bool treatsPackagesAsDirectories = false;
};

// What a program's desktop entry says of it: the identifier it is known
// by, the name it shows, when it gives one, and the program it starts.
struct ApplicationEntry {
  std::string identifier;
  std::optional<std::string> name;
  std::optional<std::string> program;
  friend bool operator==(const ApplicationEntry&, const ApplicationEntry&) = default;
};

// The running applications, this process, the notification centres, URLs
// and the open panel. Main thread.
class Workspace {
 public:
  virtual ~Workspace() = default;

  virtual std::shared_ptr<RunningApplication> runningApplication(std::int32_t pid) = 0;
  virtual std::vector<std::shared_ptr<RunningApplication>> runningApplications() = 0;
  virtual std::shared_ptr<RunningApplication> frontmostApplication() = 0;
  virtual std::int32_t ownProcessIdentifier() = 0;

  // The workspace's own centre, and the process's default one.
  virtual NotificationCenter& workspaceCenter() = 0;
  virtual NotificationCenter& defaultCenter() = 0;

  virtual bool openURL(std::string_view url) = 0;
  virtual std::optional<std::string> urlForApplication(std::string_view bundleIdentifier) = 0;
  // The entry of the program whose desktop file is at that location.
  virtual std::optional<ApplicationEntry> applicationEntry(std::string_view location) = 0;
  // Shows the panel; the handler gets the chosen location, or none when the
  // user cancelled.
  virtual void runOpenPanel(const OpenPanelRequest& request,
                            std::function<void(std::optional<std::string> chosen)> handler) = 0;
};

}  // namespace VelunorPlatform
