#pragma once

#include <memory>
#include <span>

#include "VelunorAgent/Tap/hold_key_source.hpp"

namespace VelunorAgent::Linux {

// The hold keys of a KDE Plasma session on Wayland, through the desktop's
// own global shortcut service (kglobalaccel) on the session bus: each hold
// key the service can take (the function keys and the space chords; a
// modifier pressed alone or fn it cannot) is registered as a shortcut of
// the application's, listed in the desktop's shortcut settings under
// "Velunor". The service's first press of a shortcut begins its hold, a
// press while it is down (the keyboard's auto-repeat) says nothing, and its
// release ends the hold. The service has the keys, not the focused
// application: they never reach it. Only while installed are the shortcuts
// registered; the desktop frees them again at uninstall. While installed
// the service's owner is watched: when it goes (kwin ended), a key held
// ends its hold, since no release can come; when a service is back, the
// keys are registered with it again. Every call to the service waits a
// bounded time on the main thread; signals arrive on the GLib main context.
class KGlobalAccelHoldKeys final : public HoldKeySource {
 public:
  KGlobalAccelHoldKeys();
  ~KGlobalAccelHoldKeys() override;
  KGlobalAccelHoldKeys(const KGlobalAccelHoldKeys&) = delete;
  KGlobalAccelHoldKeys& operator=(const KGlobalAccelHoldKeys&) = delete;

  void listenFor(std::span<const HoldToTalkKey> keys) override;
  // False when the service does not answer or took none of the keys
  // (another application has them, or none is a shortcut it can take).
  // Escape is no shortcut of the app's: it is never told.
  bool install(HoldKeyHandlers handlers) override;
  void uninstall() override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace VelunorAgent::Linux
