#pragma once

#include <atspi/atspi.h>
#include <sys/types.h>

#include <functional>
#include <string_view>

#include "VelunorPlatform/Linux/testing/main_context_wait.hpp"

namespace VelunorPlatform::Linux::tests {

// The accessible whose role and name match, below the object, depth first;
// a new reference, or null.
AtspiAccessible* findAccessible(AtspiAccessible* object, AtspiRole role, std::string_view name, int depth = 0);

// Asks the accessible's application to give it the keyboard's focus, as
// assistive technology does, and waits for its answer on the main context:
// a program that has just shown its window may still be drawing its first
// frames on a busy machine, past the messaging time-out the accessibility
// tree sets for the library's own calls. Whether it took the focus.
bool askFocus(AtspiAccessible* accessible);

// Whether the application of that process on the accessibility bus
// answers yes.
bool applicationOf(pid_t pid, const std::function<bool(AtspiAccessible*)>& answers);

// The tests' name for the wait on the GLib main context.
inline bool runUntil(const std::function<bool()>& condition) { return testing::runMainContextUntil(condition); }
// The wait for a program of the distribution to start: its window, its
// first focused field.
inline bool runUntilStarted(const std::function<bool()>& condition) {
  return testing::runMainContextUntil(condition, testing::programStartLimit);
}

}  // namespace VelunorPlatform::Linux::tests
