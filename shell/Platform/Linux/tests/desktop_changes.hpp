#pragma once

#include <memory>

namespace VelunorPlatform::Linux::tests {

// While it lives, the X server's reports of the desktop's changes (a
// top-level window made, mapped, moved or gone; a new owner of the
// clipboard) wake the thread's GLib main context, on a connection of its
// own: a wait for what the desktop shows is served as the desktop changes,
// not at the wait's limit.
class DesktopChanges {
 public:
  DesktopChanges();
  ~DesktopChanges();
  DesktopChanges(const DesktopChanges&) = delete;
  DesktopChanges& operator=(const DesktopChanges&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace VelunorPlatform::Linux::tests
