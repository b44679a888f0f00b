#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace VelunorPlatform::Linux {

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
};

// Opens the desktop's active window with its handler; none where the
// desktop names no active window to this process.
using ActiveWindowOpener = std::function<std::unique_ptr<ActiveWindow>(std::function<void()> activated)>;

}  // namespace VelunorPlatform::Linux
