#pragma once

#include <cstdint>
#include <functional>

#include "VelunorAgent/Keys/hold_to_talk_key.hpp"
#include "VelunorAgent/Keys/key_event_snapshot.hpp"
#include "VelunorAgent/Keys/key_modifiers.hpp"

namespace VelunorAgent {

// Why the system disabled the tap: its callback took too long, or user
// input (secure input, for example) turned it off; or the tap lost the
// source of its events (its connection to the display server closed), so
// that a key it saw down may have been let go unseen.
enum class TapDisruption : std::uint8_t { timeout, userInput, lost };

// Told on the main thread when the system disabled the tap or it lost its
// events.
using TapDisruptionHandler = std::function<void(TapDisruption)>;

// The session-wide key events, seen while any application is in front, and
// able to keep the keys of the hold gestures from the focused application.
// Main thread only.
class GlobalKeyTap {
 public:
  virtual ~GlobalKeyTap() = default;
  // The modifiers held right now, over every source of the session.
  virtual KeyModifiers currentModifiers() = 0;
  // Told as the hold of a hold key begins, before anyone else is.
  // A tap that hears keys without taking them from the focused application
  // makes a hold key that is a modifier no longer pressed alone there, so
  // that letting it go does nothing there: some programs take a modifier
  // pressed and let go with no other key as a key of its own (an Alt let go
  // alone gives a menu bar the keyboard).
  virtual void holdBegan(HoldToTalkKey) {}
  // True when the tap runs. While a tap is installed it answers true at
  // once and keeps the handlers it has: uninstall first for new ones. A tap
  // that cannot run may keep disrupted until the next install, to tell user
  // input that takes away what its keys would be for.
  virtual bool install(KeySnapshotHandler handler, TapDisruptionHandler disrupted) = 0;
  // Turns a tap the system disabled on again; false without a tap or when
  // the system keeps it off.
  virtual bool reenable() = 0;
  // After this no event reaches the handlers given to install.
  virtual void uninstall() = 0;
};

}  // namespace VelunorAgent
