#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "VelunorAgent/Keys/hold_to_talk_key.hpp"
#include "VelunorAgent/Tap/global_key_tap.hpp"

namespace VelunorAgent {

// One registered hold key's hold beginning or ending, as a source of holds
// tells it. A hold ends either as the key comes up (ended) or spoiled by
// another key pressed with it while it is still down (cancelled).
struct HoldKeyChange {
  enum class Kind : std::uint8_t { began, ended, cancelled };

  Kind kind;
  HoldToTalkKey key;

  friend bool operator==(const HoldKeyChange&, const HoldKeyChange&) = default;
};

// What a source of holds tells, each on the main thread.
struct HoldKeyHandlers {
  std::function<void(const HoldKeyChange&)> changed{};
  // Escape pressed alone, where the source hears every key.
  std::function<void()> escapePressed{};
  // The person turning off what the keys would be for (userInput), or the
  // source losing the keys' events, so that a key it saw down may have
  // been let go unseen (lost).
  TapDisruptionHandler disrupted{};
};

// The hold keys as the desktop gives them: it says that a registered key's
// hold began (its first press; the keyboard's repeats while it is down say
// nothing) and that it ended, whether the desktop gives the keys
// themselves, read here through the matchers every such reader shares, or
// only the shortcuts it registered (a release that cannot come, as the
// desktop's service goes, ends the hold all the same). Which keys may be
// registered, and what a hold means while another is on, the registration
// decides. Main thread only.
class HoldKeySource {
 public:
  virtual ~HoldKeySource() = default;
  // The hold keys the next install is for, in preference order.
  virtual void listenFor(std::span<const HoldToTalkKey> keys) = 0;
  // True when at least one of the keys is heard; their holds are then
  // told until uninstall. While installed it answers true at once and
  // keeps the handlers it has.
  virtual bool install(HoldKeyHandlers handlers) = 0;
  // After this nothing reaches the handlers given to install.
  virtual void uninstall() = 0;
};

}  // namespace VelunorAgent
