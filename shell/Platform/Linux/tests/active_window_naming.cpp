#include "active_window_naming.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace VelunorPlatform::Linux::tests {

void nameActiveWindow(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  const long value = static_cast<long>(window);
  XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
  XSync(display, False);
  XCloseDisplay(display);
}

}  // namespace VelunorPlatform::Linux::tests
