#include "VelunorAgent/Simulated/System/simulated_key_backends.hpp"

#include "VelunorAgent/Simulated/Execution/session_keyboard_paste.hpp"
#include "VelunorAgent/Simulated/Keys/session_input_activity.hpp"
#include "VelunorAgent/Simulated/Recording/own_windows_key_monitor.hpp"
#include "VelunorAgent/Simulated/Shortcuts/session_shortcuts.hpp"
#include "VelunorAgent/Simulated/Tap/session_key_tap.hpp"

namespace VelunorAgent::Simulated {

DesktopBackends keyBackends(VelunorPlatform::Simulated::World& world) {
  auto* keyboard = &world.keyboard();
  DesktopBackends backends;
  backends.keyboardPaste = std::make_shared<SessionKeyboardPaste>(*keyboard);
  backends.inputActivity = [keyboard]() -> std::optional<InputActivityRevision> { return inputActivityOf(*keyboard); };
  backends.keyTap = std::make_shared<SessionKeyTap>(world);
  backends.keyMonitor = std::make_shared<OwnWindowsKeyMonitor>(*keyboard);
  backends.shortcuts = std::make_shared<SessionShortcuts>(*keyboard);
  return backends;
}

}  // namespace VelunorAgent::Simulated
