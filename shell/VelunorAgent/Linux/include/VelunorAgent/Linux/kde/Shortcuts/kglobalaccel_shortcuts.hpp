#pragma once

#include "VelunorAgent/Shortcuts/system_shortcuts.hpp"

namespace VelunorAgent::Linux {

// The keys a KDE Plasma session's global shortcut service cannot give the
// hold key: each talk key it can take as a shortcut (an F-key, a space
// chord) and its replace-selection shortcut that another application's
// shortcut has, asked of the service; a modifier pressed alone, which the
// service passes on to no application; and fn, which no PC keyboard hands
// the desktop, whose usage is unknown. A service that does not answer
// leaves only the last two.
class KGlobalAccelShortcuts final : public SystemShortcuts {
 public:
  SystemShortcutReadings readings() override;
};

}  // namespace VelunorAgent::Linux
