#pragma once

#include <chrono>
#include <memory>
#include <span>
#include <string_view>

#include "VelunorAgent/Tap/hold_key_source.hpp"

namespace VelunorAgent::Linux {

// The hold keys of a Wayland session through the desktop portal's global
// shortcuts (org.freedesktop.portal.GlobalShortcuts), where the desktop
// offers them to applications that way: each hold key the desktop can take
// as a shortcut (the function keys and the space chords; a modifier pressed
// alone or fn it cannot) is asked for as one of a session of the portal's,
// with the key as its preferred trigger. The portal's Activated signal for
// a shortcut begins its hold, and its Deactivated ends it; an activation
// while it is active says nothing.
//
// Only while installed is the session open. Install asks for it and waits
// at most answerLimit for the portal to create it and to bind the keys; a
// desktop that asks the person on a dialog and hears no answer by then is
// taken as refusing, said in the journal with what to do. The portal's
// session closed by the desktop, or the portal leaving the bus (it ended or
// restarted), ends a hold in progress, since no Deactivated can come; the
// registration is then told the keys were lost, so that it installs the
// source again: at once after a closed session, once the portal is back
// after it left. A portal that closed two sessions in a row with no key
// heard in between is not asked again until it is back on the bus anew.
// Signals arrive on the GLib main context.
class PortalHoldKeys final : public HoldKeySource {
 public:
  // The longest install waits for the portal's answers.
  static constexpr std::chrono::milliseconds answerLimit{2000};

  PortalHoldKeys();
  ~PortalHoldKeys() override;
  PortalHoldKeys(const PortalHoldKeys&) = delete;
  PortalHoldKeys& operator=(const PortalHoldKeys&) = delete;

  void listenFor(std::span<const HoldToTalkKey> keys) override;
  // False when the portal refused the session, did not answer in time, or
  // bound none of the keys. Escape is no shortcut of the app's: it is
  // never told.
  bool install(HoldKeyHandlers handlers) override;
  void uninstall() override;

  // Whether the session's portal offers global shortcuts that a key can be
  // heard through: a backend of the portal's meant for this desktop (its
  // UseIn names one of `desktopNames`, XDG_CURRENT_DESKTOP's) implements
  // them, and the interface's version can be read. Debian 12's portal
  // hands an interface that no backend of the desktop implements to any
  // backend that does: on sway, KDE's (installed with any KDE program)
  // binds the keys in a shortcut service no compositor feeds, and no key
  // would ever be heard. Waits a bounded time on the main thread.
  static bool offered(std::string_view desktopNames);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace VelunorAgent::Linux
