#pragma once

#include <atspi/atspi.h>

#include <functional>
#include <string_view>

#include "VelunorPlatform/Linux/testing/main_context_wait.hpp"

namespace VelunorPlatform::Linux::tests {

// The accessible whose role and name match, below the object, depth first;
// a new reference, or null.
AtspiAccessible* findAccessible(AtspiAccessible* object, AtspiRole role, std::string_view name, int depth = 0);

// The tests' name for the wait on the GLib main context.
inline bool runUntil(const std::function<bool()>& condition) { return testing::runMainContextUntil(condition); }

}  // namespace VelunorPlatform::Linux::tests
