#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "VelunorAgent/Linux/Keys/synthetic_keys.hpp"
#include "VelunorAgent/Tap/global_key_tap.hpp"

namespace VelunorAgent::Linux {

// The global key tap of an X11 session: the raw key presses and releases
// that XInput 2 reports on the root window for every keyboard, whichever
// window has the focus. Nothing is grabbed, so the focused application
// still receives every key and no event can be kept from it: the handler's
// answer is not used. The X connection is read on the main loop when it
// has data, never waited on; events that queue meanwhile keep the times the
// X server gave them. A press of a key already down (the server's or the
// keyboard's auto-repeat) is a repeat, not a new press; the modifiers are
// those of the modifier keys down. The X server never turns raw events off;
// the disruptions told are the person's (the toolkits' accessibility turned
// off on the session bus, without which the held key has nothing to write
// with) and the connection's loss (the server closed it, or another client
// killed it): the process goes on, and the next install connects again.
// The keys this process synthesised (`own`) pass by.
class XInputKeySource final : public GlobalKeyTap {
 public:
  using Clock = std::chrono::steady_clock;

  // The display to connect to; empty for $DISPLAY.
  explicit XInputKeySource(std::string display, std::shared_ptr<SyntheticKeys> own = {});
  ~XInputKeySource() override;
  XInputKeySource(const XInputKeySource&) = delete;
  XInputKeySource& operator=(const XInputKeySource&) = delete;

  KeyModifiers currentModifiers() override;
  // False when the X server cannot be reached or has no XInput 2.
  bool install(KeySnapshotHandler handler, TapDisruptionHandler disrupted) override;
  bool reenable() override;
  void uninstall() override;

  // The host time of the event the handler is told of now; of the last
  // event after it.
  Clock::time_point eventTime() const noexcept;
  // Reads and delivers what the X connection holds now, without waiting;
  // the main loop does this whenever the connection has data.
  void dispatchPending();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace VelunorAgent::Linux
