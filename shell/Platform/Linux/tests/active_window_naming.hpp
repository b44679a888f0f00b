#pragma once

namespace VelunorPlatform::Linux::tests {

// What a window manager does when it focuses a window, which the test
// session's X server has none to do: names it on the root window as the
// active one (_NET_ACTIVE_WINDOW); 0 names none. The server has the
// property when this returns.
void nameActiveWindow(unsigned long window);

}  // namespace VelunorPlatform::Linux::tests
