#pragma once

#include <X11/Xlib.h>

#include <functional>

namespace VelunorAgent::Linux {

// The loss of one X connection of ours (the server gone, or another client
// killing it) told to its owner instead of ending the process, which is
// what Xlib's handlers and the toolkit's do for every other connection.
// `lost` is called from inside the Xlib call that found the loss: it only
// notes it, and the owner closes the connection later, after which the
// watch is dropped. Any thread; the calls on one connection stay on one.
class ConnectionLoss {
 public:
  ConnectionLoss(Display* display, std::function<void()> lost);
  ~ConnectionLoss();
  ConnectionLoss(const ConnectionLoss&) = delete;
  ConnectionLoss& operator=(const ConnectionLoss&) = delete;

 private:
  Display* display_;
};

}  // namespace VelunorAgent::Linux
