#pragma once

#include <functional>
#include <memory>

#include "VelunorPlatform/Linux/common/Workspace/active_window.hpp"

namespace VelunorPlatform::Linux {

class WaylandConnection;

// The active window of a Wayland session, from what its compositor tells
// a client that asks (a Wayland client is told only of its own windows):
//
// sway's focused window, from its IPC socket ($SWAYSOCK): the tree once,
// then its window events. None when the socket is not named or does not
// take the connection.
std::unique_ptr<ActiveWindow> openSwayActiveWindow(std::function<void()> activated);
// kwin's active window, from its window list protocol
// (org_kde_plasma_window_management), which kwin gives the programs whose
// desktop file asks for it, over the process's connection to the
// compositor, its events handled on the main loop. Nothing waits for the
// compositor: no window is active until it has listed its windows. Where
// there is no connection, or the compositor lists its globals without the
// window list, what `otherwise` opens answers instead (none when it is
// empty).
std::unique_ptr<ActiveWindow> openPlasmaActiveWindow(std::shared_ptr<WaylandConnection> compositor,
                                                     std::function<void()> activated,
                                                     std::function<std::unique_ptr<ActiveWindow>()> otherwise = {});
// The window last activated among those that tell the accessibility bus of
// their activation (GTK 3 applications; GTK 4 and most others tell
// nothing), by the process it belongs to; none at first, and none again
// once that window is deactivated, so a move to an application that tells
// nothing leaves no application named. None when the bus does not answer.
std::unique_ptr<ActiveWindow> openAccessibilityActiveWindow(std::function<void()> activated);
// The session's own, chosen from what it offers: sway's where its socket is
// named, else kwin's window list where the compositor offers it (known
// once it has listed its globals), else the accessibility bus's (GNOME's compositor names its active window to no
// application).
std::unique_ptr<ActiveWindow> openWaylandActiveWindow(std::shared_ptr<WaylandConnection> compositor,
                                                      std::function<void()> activated);

}  // namespace VelunorPlatform::Linux
