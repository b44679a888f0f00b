#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "VelunorAgent/Keys/hold_to_talk_key.hpp"
#include "VelunorAgent/Tap/global_key_tap.hpp"

namespace VelunorAgent {

// One registered hold key going down or coming up, as a source that hears
// holds rather than keys tells it.
struct HoldKeyChange {
  enum class Kind : std::uint8_t { began, ended };

  Kind kind;
  HoldToTalkKey key;

  friend bool operator==(const HoldKeyChange&, const HoldKeyChange&) = default;
};

// Told on the main thread.
using HoldKeyHandler = std::function<void(const HoldKeyChange&)>;

// The hold keys of a desktop that gives an application the keys it
// registered, not every key of the session: it says that a key's hold
// began (its first press; the keyboard's repeats while it is down say
// nothing) and that it ended (its release, or the desktop's service going
// while it was down, as no release can come then). The keys never reach
// the focused application. Which keys may be registered, and what a hold
// means while another is on, the registration decides. Main thread only.
class HoldKeySource {
 public:
  virtual ~HoldKeySource() = default;
  // The hold keys the next install registers.
  virtual void listenFor(std::span<const HoldToTalkKey> keys) = 0;
  // True when the desktop took at least one of the keys; their holds are
  // then told until uninstall. While installed it answers true at once and
  // keeps the handlers it has. `disrupted` hears the person turning off
  // what the keys would be for (userInput) and the loss of the desktop's
  // source of holds (lost).
  virtual bool install(HoldKeyHandler changed, TapDisruptionHandler disrupted) = 0;
  // Gives the keys back to the desktop; after this no change reaches the
  // handlers given to install.
  virtual void uninstall() = 0;
};

}  // namespace VelunorAgent
