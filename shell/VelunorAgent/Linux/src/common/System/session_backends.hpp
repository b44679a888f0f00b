#pragma once

#include <expected>
#include <string>

#include "VelunorAgent/Linux/common/Execution/application_of.hpp"
#include "VelunorAgent/Linux/common/Accessibility/atspi_accessibility_tree.hpp"
#include "VelunorAgent/System/desktop_backends.hpp"

namespace VelunorPlatform {
class Workspace;
}

namespace VelunorAgent::Linux {

class PulseServer;

// How the workspace names the application of a process, and the tree
// (where there is one) its focused widget, for the paste keystroke's
// terminal rule.
ApplicationOf applicationNamer(VelunorPlatform::Workspace& workspace, std::shared_ptr<AccessibilityTree> tree);

// What every Linux session answers the same way whatever draws its
// windows: other applications over the accessibility bus, the microphones
// over the sound server. The windowing system's backends add the keys, the
// paste keystroke and the shortcuts, and where they can, the active window
// the tree takes the keyboard's focus from. Fails, saying why, when the
// accessibility bus does not answer. The calls into other applications
// wait `patience` times their time-outs.
std::expected<DesktopBackends, std::string> sessionBackends(PulseServer& sound, BusPatience patience,
                                                            AtspiAccessibilityTree::ActiveWindow activeWindow = {});

}  // namespace VelunorAgent::Linux
