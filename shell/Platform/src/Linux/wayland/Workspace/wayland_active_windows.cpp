#include "VelunorPlatform/Linux/wayland/Workspace/wayland_active_windows.hpp"

namespace VelunorPlatform::Linux {

std::unique_ptr<ActiveWindow> openWaylandActiveWindow(std::shared_ptr<WaylandConnection> compositor,
                                                      std::function<void()> activated) {
  if (auto sway = openSwayActiveWindow(activated)) return sway;
  return openPlasmaActiveWindow(std::move(compositor), activated,
                                [activated] { return openAccessibilityActiveWindow(activated); });
}

}  // namespace VelunorPlatform::Linux
