#pragma once

#include <memory>
#include <utility>

#include "VelunorAgent/Linux/common/Accessibility/atspi_trust.hpp"
#include "VelunorPlatform/Linux/common/Log/glib_error.hpp"
#include "VelunorAgent/Tap/global_key_tap.hpp"

namespace VelunorAgent::Linux {

// What every hold key's tap of this platform holds while installed, however
// it hears the key: accessibility turned off on the session bus takes away
// what the held key writes with, so it disrupts the tap as the person's own
// doing. The registration then says the key is untrusted (which the menu and
// the lost-access notice follow) at once, not only the next time something
// asks it again. Nothing without a handler.
inline std::unique_ptr<AccessibilityTurnedOff> disruptedWhenAccessibilityTurnedOff(TapDisruptionHandler disrupted) {
  if (!disrupted) return nullptr;
  return std::make_unique<AccessibilityTurnedOff>([disrupted = std::move(disrupted)] {
    VelunorPlatform::Linux::sayInDesktopJournal(
        VelunorPlatform::LogLevel::notice,
        "The session's accessibility was turned off: the talk key is not heard until it is on again");
    disrupted(TapDisruption::userInput);
  });
}

}  // namespace VelunorAgent::Linux
