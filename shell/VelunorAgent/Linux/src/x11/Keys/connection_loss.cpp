#include "x11/Keys/connection_loss.hpp"

#include <map>
#include <mutex>
#include <utility>

namespace VelunorAgent::Linux {

namespace {

std::mutex lossMutex;
std::map<Display*, std::function<void()>> watched;
XIOErrorHandler previousHandler = nullptr;

// Told first of every connection's loss: a watched one is noted and the
// call that found it returns; any other goes to the handler there was.
int noteLoss(Display* display) {
  XIOErrorHandler previous = nullptr;
  {
    const std::lock_guard lock(lossMutex);
    if (const auto found = watched.find(display); found != watched.end()) {
      if (found->second) std::exchange(found->second, nullptr)();
      return 0;
    }
    previous = previousHandler;
  }
  return previous != nullptr ? previous(display) : 0;
}

// Told next, of the watched connections only: returning instead of
// exiting leaves the dead connection for its owner to close.
void keepRunning(Display*, void*) {}

}  // namespace

ConnectionLoss::ConnectionLoss(Display* display, std::function<void()> lost) : display_(display) {
  const std::lock_guard lock(lossMutex);
  // Set again for each watch: a toolkit that opened a display meanwhile
  // may have put its own handler in place of ours.
  const auto previous = XSetIOErrorHandler(noteLoss);
  if (previous != noteLoss) previousHandler = previous;
  watched[display] = std::move(lost);
  XSetIOErrorExitHandler(display, keepRunning, nullptr);
}

ConnectionLoss::~ConnectionLoss() {
  const std::lock_guard lock(lossMutex);
  watched.erase(display_);
}

}  // namespace VelunorAgent::Linux
