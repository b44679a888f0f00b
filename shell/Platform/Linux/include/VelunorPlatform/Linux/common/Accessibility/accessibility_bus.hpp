#pragma once

namespace VelunorPlatform::Linux {

// Joins this process to the accessibility bus through the accessibility
// library; false when the bus does not answer. Every reader of other
// applications' accessibles in a process joins through here, and the first
// to join decides what the process hears.
//
// The process is not told of children added or removed anywhere: the
// library would act on that news to keep lists of children that nothing
// here reads (every read asks the application), and GTK 4 names an
// application's own root as the child it adds to or removes from that
// root, which in a kept list makes the root its own child (a walk of it
// never ends) and, when one of the application's windows closes, makes the
// library drop the whole application while it still runs. A listener that
// asks for those events by name would bring them back; one that asks for
// the registry's alone (AccessibilityArrivals) hears only its list of
// applications.
bool joinAccessibilityBus();

}  // namespace VelunorPlatform::Linux
