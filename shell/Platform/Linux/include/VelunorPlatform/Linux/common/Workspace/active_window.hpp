#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace VelunorPlatform::Linux {

// What a program's window says of the program, each of which may name its
// desktop file: GTK's application id (_GTK_APPLICATION_ID, or the
// compositor's app id), Qt's desktop file name (_KDE_NET_WM_DESKTOP_FILE)
// and the window's class (WM_CLASS: its instance name and class).
struct WindowNames {
  std::string applicationId;
  std::string desktopFile;
  std::string instance;
  std::string windowClass;
  friend bool operator==(const WindowNames&, const WindowNames&) = default;
};

// The window the desktop made active, as far as the desktop tells an
// application: the process it belongs to. Made with the handler to run on
// the main thread's GLib context whenever the active window becomes one of
// another process than the last one named. Main thread.
class ActiveWindow {
 public:
  virtual ~ActiveWindow() = default;
  // The process of the active window; none when no window is active or the
  // desktop does not say whose it is.
  virtual std::optional<std::int32_t> activePid() = 0;
  // What the process's window says of it: the active window where it is
  // the process's, else another of its top-level windows the desktop
  // lists; none where the desktop tells nothing of its windows.
  virtual std::optional<WindowNames> windowNames(std::int32_t) { return std::nullopt; }
};

// Opens the desktop's active window with its handler; none where the
// desktop names no active window to this process.
using ActiveWindowOpener = std::function<std::unique_ptr<ActiveWindow>(std::function<void()> activated)>;

}  // namespace VelunorPlatform::Linux
