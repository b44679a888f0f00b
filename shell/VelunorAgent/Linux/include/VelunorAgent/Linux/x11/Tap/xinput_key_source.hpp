#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "VelunorAgent/Linux/common/Keys/synthetic_keys.hpp"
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
//
// Since the key cannot be kept from the focused application, a hold key
// that is a modifier would reach it pressed and let go alone, which some
// programs take as a key of its own (an Alt let go alone gives a Qt
// program's or a browser's menu bar the keyboard, and the write then finds
// the field's focus gone). As such a hold begins, the tap presses and lets
// go a key code that the keyboard map binds to nothing (through XTest, one
// free at that moment): the modifier is then part of a chord, which
// programs ignore, and the key types nothing anywhere. Those two events
// pass by the tap as its own, and nothing else does: a key the person
// presses meanwhile, however it was made, is heard. With no code free the
// hold goes on without it, and the process says so once.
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
  void holdBegan(HoldToTalkKey key) override;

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
