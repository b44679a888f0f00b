#include "VelunorAgent/Linux/x11/System/x11_desktop_backends.hpp"

#include "VelunorAgent/Linux/x11/Execution/xtest_keyboard_paste.hpp"
#include "VelunorAgent/Linux/common/Keys/synthetic_keys.hpp"
#include "VelunorAgent/Linux/x11/Shortcuts/x11_grab_shortcuts.hpp"
#include "VelunorAgent/Linux/x11/Tap/xinput_activity.hpp"
#include "VelunorAgent/Linux/x11/Tap/xinput_hold_keys.hpp"
#include "VelunorAgent/Linux/x11/Tap/xinput_key_source.hpp"
#include "VelunorAgent/Recording/tap_key_monitor.hpp"
#include "VelunorPlatform/Linux/x11/Pasteboard/x11_pasteboard.hpp"
#include "VelunorPlatform/Linux/common/Workspace/desktop_workspace.hpp"
#include "common/System/session_backends.hpp"

namespace VelunorAgent::Linux::X11DesktopBackends {

std::expected<DesktopBackends, std::string> make(Desktop desktop) {
  auto* workspace = &desktop.workspace;
  auto backends = sessionBackends(desktop.sound, desktop.patience, [workspace] { return workspace->activeWindow(); });
  if (!backends) return backends;
  // The paste's keys pass by the hold key's source, which shares what was sent.
  const auto sent = std::make_shared<SyntheticKeys>();
  // Without XInput 2 there are no counters, as without the key source.
  const auto activity = XInputActivity::connect(desktop.display);
  backends->keyboardPaste =
      std::make_shared<XTestKeyboardPaste>(desktop.display, applicationNamer(desktop.workspace, backends->tree), sent);
  backends->inputActivity = [activity]() -> std::optional<InputActivityRevision> {
    if (!activity) return std::nullopt;
    return activity->current();
  };
  // The selection xterm's Shift+Insert pastes; none without XFixes, and
  // such a paste is then not made.
  backends->primarySelection = VelunorPlatform::Linux::X11Pasteboard::connect(
      desktop.display, VelunorPlatform::Linux::X11Pasteboard::defaultAnswerLimit,
      VelunorPlatform::Linux::X11Pasteboard::Selection::primary);
  backends->holdKeys = std::make_shared<XInputHoldKeys>(std::make_shared<XInputKeySource>(desktop.display, sent));
  backends->keyMonitor = std::make_shared<TapKeyMonitor>(std::make_shared<XInputKeySource>(desktop.display));
  backends->shortcuts = std::make_shared<X11GrabShortcuts>(desktop.display);
  return backends;
}

}  // namespace VelunorAgent::Linux::X11DesktopBackends
