#pragma once

#include <functional>
#include <memory>
#include <set>
#include <utility>

#include "VelunorAgent/Tap/hold_key_source.hpp"

namespace VelunorAgent::Linux {

// The holds of the shortcuts a desktop service tells the presses and
// releases of, as a source of holds tells them: a shortcut's first press
// begins its hold, a press while it is down (the keyboard repeating it)
// says nothing, and its release ends the hold; a release never pressed
// says nothing. A service that goes can send no release: every hold in
// progress then ends all the same. Main thread only.
class ShortcutHolds {
 public:
  // Holds are told to `changed` from now until stop.
  void start(std::function<void(const HoldKeyChange&)> changed) {
    down_.clear();
    changed_ = std::make_shared<std::function<void(const HoldKeyChange&)>>(std::move(changed));
  }
  void stop() {
    changed_.reset();
    down_.clear();
  }
  bool started() const noexcept { return changed_ != nullptr; }

  void pressed(HoldToTalkKey key) {
    if (down_.insert(key.value()).second) tell({HoldKeyChange::Kind::began, key});
  }
  void released(HoldToTalkKey key) {
    if (down_.erase(key.value()) > 0) tell({HoldKeyChange::Kind::ended, key});
  }
  // The service went: each hold ends here, as the person will have let go
  // by the time anyone looks.
  void endAll() {
    const auto held = std::exchange(down_, {});
    for (const auto value : held) tell({HoldKeyChange::Kind::ended, HoldToTalkKey(value)});
  }

 private:
  void tell(const HoldKeyChange& change) {
    // Held for the call: the handler may stop the source it runs in.
    const auto current = changed_;
    if (current && *current) (*current)(change);
  }

  std::set<HoldToTalkKey::Case> down_;
  std::shared_ptr<std::function<void(const HoldKeyChange&)>> changed_;
};

}  // namespace VelunorAgent::Linux
