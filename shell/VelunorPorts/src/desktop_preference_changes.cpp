#include "VelunorPorts/desktop_preference_changes.hpp"

#include "VelunorPorts/on_main.hpp"

namespace VelunorPorts {

void DesktopPreferenceChanges::holdKeysChanged() {
  onMain(*queue_, [&] { holdKeys(); });
}

void DesktopPreferenceChanges::barChanged() {
  onMain(*queue_, [&] { bar(); });
}

}  // namespace VelunorPorts
