#include "VelunorPorts/mac_preference_changes.hpp"

#include "VelunorPorts/on_main.hpp"

namespace VelunorPorts {

void MacPreferenceChanges::holdKeysChanged() {
  onMain(*queue_, [&] { holdKeys(); });
}

void MacPreferenceChanges::barChanged() {
  onMain(*queue_, [&] { bar(); });
}

}  // namespace VelunorPorts
