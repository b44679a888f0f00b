#include "VelunorPlatform/Linux/x11/XServer/quiet_x_errors.hpp"

#include <mutex>
#include <set>

namespace VelunorPlatform::Linux {

namespace {

std::mutex errorMutex;
std::set<Display*> quietDisplays;
XErrorHandler previousErrorHandler = nullptr;

int quietErrors(Display* display, XErrorEvent* error) {
  XErrorHandler previous = nullptr;
  {
    const std::lock_guard lock(errorMutex);
    if (quietDisplays.contains(display)) return 0;
    previous = previousErrorHandler;
  }
  return previous != nullptr ? previous(display, error) : 0;
}

}  // namespace

void quieten(Display* display) {
  const std::lock_guard lock(errorMutex);
  if (quietDisplays.empty()) {
    const auto previous = XSetErrorHandler(quietErrors);
    if (previous != quietErrors) previousErrorHandler = previous;
  }
  quietDisplays.insert(display);
}

void unquieten(Display* display) {
  const std::lock_guard lock(errorMutex);
  quietDisplays.erase(display);
}

}  // namespace VelunorPlatform::Linux
