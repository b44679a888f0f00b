#pragma once

#include <X11/Xlib.h>

namespace VelunorPlatform::Linux {

// Errors on a quietened connection (a window gone between two requests)
// are answered by the request that follows, not by ending the process;
// every other connection keeps the handler it had. Any thread.
void quieten(Display* display);
void unquieten(Display* display);

}  // namespace VelunorPlatform::Linux
