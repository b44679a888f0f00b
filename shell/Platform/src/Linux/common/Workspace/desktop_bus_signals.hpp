#pragma once

#include <memory>

#include "common/Workspace/posting_notification_center.hpp"

namespace VelunorPlatform::Linux {

// The desktop's signals that the workspace's notifications stand for,
// posted into its centres on the main thread's GLib context while the
// object lives:
// - will sleep: logind's PrepareForSleep(true), on the system bus;
// - session did resign active: the screen saver's ActiveChanged(true)
//   (org.freedesktop.ScreenSaver, on the session bus), the session locked
//   or blanked;
// - the time zone and the locale changed: timedated's and localed's
//   PropertiesChanged for their Timezone and Locale, on the system bus.
// Where a bus or its service is missing (no system bus in a container, no
// screen saver in the session), that notification never fires. Waking from
// sleep and unlocking have no notification to post. Main thread.
class DesktopBusSignals {
 public:
  DesktopBusSignals(PostingNotificationCenter& workspaceCenter, PostingNotificationCenter& defaultCenter);
  ~DesktopBusSignals();
  DesktopBusSignals(const DesktopBusSignals&) = delete;
  DesktopBusSignals& operator=(const DesktopBusSignals&) = delete;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace VelunorPlatform::Linux
