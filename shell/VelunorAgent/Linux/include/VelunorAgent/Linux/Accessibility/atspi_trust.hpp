#pragma once

namespace VelunorAgent::Linux {

// Whether this process may read and write other applications: the
// accessibility bus answers and the toolkits' accessibility is on. With
// prompt, accessibility is turned on when it is off (applications started
// before may need restarting to take part). Bounded by the messaging
// time-out; any thread.
bool isAccessibilityTrusted(bool prompt);

}  // namespace VelunorAgent::Linux
