#pragma once

#include <string_view>

#include "VelunorAgent/Accessibility/element_readings.hpp"
#include "VelunorAgent/Targets/application_limits.hpp"
#include "VelunorAgent/Targets/focused_target.hpp"
#include "VelunorAgent/Targets/paste_only_targets.hpp"

namespace VelunorAgent {

// Turns the readings of a focused element into the target's facts. Pure:
// every input is a value.
namespace TargetClassifier {

FocusedTarget local(std::string_view bundleId, const ElementReadings& readings, const ApplicationLimits& limits,
                    const PasteOnlyTargets& pasteOnly, bool preferClipboardInsertion, bool allowOpaquePaste);

// Where an insertion is anchored, from the selected-range readings.
AnchorAvailability anchor(const ElementReadings& readings);

}  // namespace TargetClassifier

}  // namespace VelunorAgent
