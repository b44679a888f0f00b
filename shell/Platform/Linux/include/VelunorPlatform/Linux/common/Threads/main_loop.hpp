#pragma once

#include <cstddef>
#include <cstdint>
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

  // How many times a descriptor of GLib's was registered with the queue's
  // reactor: once per descriptor while GLib keeps naming it.
  std::size_t descriptorRegistrations() const noexcept;
  // How many turns of work the loop has run: GLib's dispatches and the
  // queue's pieces, not the loop's own wake-ups. What the main thread's work
  // can change has not changed while this stays the same.
  std::uint64_t workTurns() const noexcept;
  // The loop the calling thread is running, if any.
  static const MainLoop* runningOnThisThread() noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace VelunorPlatform::Linux
