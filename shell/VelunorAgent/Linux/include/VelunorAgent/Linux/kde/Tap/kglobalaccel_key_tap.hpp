#pragma once

#include <memory>
#include <span>

#include "VelunorAgent/Tap/global_key_tap.hpp"

namespace VelunorAgent::Linux {

// The hold keys of a KDE Plasma session on Wayland, through the desktop's
// own global shortcut service (kglobalaccel) on the session bus: each hold
// key the service can take (the function keys and the space chords; a
// modifier pressed alone or fn it cannot) is registered as a shortcut of
// the application's, listed in the desktop's shortcut settings under
// "Velunor", and its presses and releases arrive as the key events that
// shortcut stands for. A press while the shortcut is down is the
// keyboard's auto-repeat. The service has the keys, not the focused
// application: they never reach it, whatever the handler answers. Only
// while installed are the shortcuts registered; the desktop frees them
// again at uninstall. While installed the service's owner is watched: when
// it goes (kwin ended), a key held is released, since no release can come;
// when a service is back, the keys are registered with it again. Every
// call to the service waits a bounded time on the main thread; signals
// arrive on the GLib main context.
class KGlobalAccelKeyTap final : public GlobalKeyTap {
 public:
  KGlobalAccelKeyTap();
  ~KGlobalAccelKeyTap() override;
  KGlobalAccelKeyTap(const KGlobalAccelKeyTap&) = delete;
  KGlobalAccelKeyTap& operator=(const KGlobalAccelKeyTap&) = delete;

  void listenFor(std::span<const HoldToTalkKey> keys) override;
  // The service tells no modifier: none are known to be held.
  KeyModifiers currentModifiers() override { return {}; }
  // False when the service does not answer or took none of the keys
  // (another application has them, or none is a shortcut it can take).
  bool install(KeySnapshotHandler handler, TapDisruptionHandler disrupted) override;
  bool reenable() override;
  void uninstall() override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace VelunorAgent::Linux
