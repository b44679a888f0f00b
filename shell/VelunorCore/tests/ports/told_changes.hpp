#pragma once

// How the shell's test objects tell a test's waits that they changed. A
// binary whose waits block on the core's change notifier routes the tellings
// there; a binary that routes nothing ignores them.

namespace VelunorCore::testing {

// Tells the waits, through the route set last, that a test object changed;
// called once the change is made and the object's lock released.
void tellChange();
// Routes every later telling to `teller` (nullptr: to nobody).
void routeChanges(void (*teller)());

}  // namespace VelunorCore::testing
