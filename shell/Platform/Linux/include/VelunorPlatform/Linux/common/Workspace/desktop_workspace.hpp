#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "VelunorPlatform/Linux/common/Workspace/active_window.hpp"
#include "VelunorPlatform/Workspace/workspace.hpp"

namespace VelunorPlatform::Linux {

// A top-level window of the X server and the process it says it belongs to
// (_NET_WM_PID).
struct ProcessWindow {
  std::uint64_t window = 0;
  std::int32_t pid = 0;
  friend bool operator==(const ProcessWindow&, const ProcessWindow&) = default;
};

// The workspace of a Linux desktop, an X11 one's or a Wayland one's.
//
// Running applications are this computer's live processes (the listing:
// this user's), one object per process while anything holds it, named by
// the desktop's application identifier rule (application_identity.hpp):
// the bundle identifier is the program's desktop file id or else its
// executable's name, the localised name the one the desktop shows (see
// process_application.hpp), the bundle location its desktop file. A process's
// end is seen on its pidfd.
//
// The frontmost application is the process of the window manager's active
// window (on Wayland, as the compositor names it: see
// wayland_active_windows.hpp); the did-activate-application notification
// is posted whenever that becomes another process. Sleep, the session's screen saver and the
// system's time zone and locale come from their services on the buses
// (see desktop_bus_signals.hpp); where a service is missing, its
// notification never fires.
//
// An application's location is its desktop file, and its bundle
// information is read from that file: the bundle identifier (the file's
// id) and name (its Name), where the file gives it. A desktop entry's Version is the
// version of its format, not the application's, so no version is given.
//
// Main thread: the X connection and the buses are read on the main
// thread's GLib context.
class DesktopWorkspace final : public Workspace {
 public:
  // The named X display, or $DISPLAY when the name is empty. Without an X
  // server no application is frontmost and no activation is posted.
  explicit DesktopWorkspace(const std::string& display = {});
  // A workspace whose active window is the one the opener gives (none:
  // no application is frontmost).
  explicit DesktopWorkspace(const ActiveWindowOpener& open);
  // A workspace that asks no X server which window is active: a Wayland
  // session's, whose compositor names no active window to its clients
  // (an X server there, for X programs, knows only their windows).
  struct NoActiveWindow {};
  explicit DesktopWorkspace(NoActiveWindow);
  ~DesktopWorkspace() override;
  DesktopWorkspace(const DesktopWorkspace&) = delete;
  DesktopWorkspace& operator=(const DesktopWorkspace&) = delete;

  std::shared_ptr<RunningApplication> runningApplication(std::int32_t pid) override;
  std::vector<std::shared_ptr<RunningApplication>> runningApplications() override;
  std::shared_ptr<RunningApplication> frontmostApplication() override;
  std::int32_t ownProcessIdentifier() override;
  // The window manager's active window, asked of the X server now; none
  // without one, when it names no process, or off X11.
  std::optional<ProcessWindow> activeWindow();

  DesktopEvents& events() override;

  bool openURL(std::string_view url) override;
  std::optional<std::string> urlForApplication(std::string_view bundleIdentifier) override;
  std::optional<ApplicationEntry> applicationEntry(std::string_view location) override;
  void runFileChooser(const FileChooserRequest& request,
                      std::function<void(std::optional<std::string> chosen)> handler) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace VelunorPlatform::Linux
