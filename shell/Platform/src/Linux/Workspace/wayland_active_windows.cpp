#include "VelunorPlatform/Linux/Workspace/wayland_active_windows.hpp"

namespace VelunorPlatform::Linux {

std::unique_ptr<ActiveWindow> openWaylandActiveWindow(std::function<void()> activated) {
  if (auto sway = openSwayActiveWindow(activated)) return sway;
  if (auto plasma = openPlasmaActiveWindow(activated)) return plasma;
  return openAccessibilityActiveWindow(std::move(activated));
}

}  // namespace VelunorPlatform::Linux
