#pragma once

#include <atspi/atspi.h>

#include <functional>
#include <string_view>

namespace VelunorPlatform::Linux::tests {

// The accessible whose role and name match, below the object, depth first;
// a new reference, or null.
AtspiAccessible* findAccessible(AtspiAccessible* object, AtspiRole role, std::string_view name, int depth = 0);

// Runs the GLib main context (where the accessibility bus's events arrive)
// until the condition holds; false when it still does not at the editor's
// failure limit.
bool runUntil(const std::function<bool()>& condition);

}  // namespace VelunorPlatform::Linux::tests
