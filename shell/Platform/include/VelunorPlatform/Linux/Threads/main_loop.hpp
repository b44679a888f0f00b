#pragma once

#include <memory>

namespace VelunorPlatform {
class MainQueue;
}

namespace VelunorPlatform::Linux {

// The main thread's one loop on the Linux desktop: the main queue's work and
// the default GLib main context (GTK, GDBus, GIO) run by the same thread,
// each woken by its own events, neither polling the other. A GLib source
// that the main queue's work adds is seen before the loop waits again.
class MainLoop {
 public:
  explicit MainLoop(MainQueue& queue);
  ~MainLoop();
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;

  // Runs both on the calling thread, which is the main thread from now on,
  // until the queue's stop(). The GLib context is this thread's while it
  // runs.
  void run();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace VelunorPlatform::Linux
