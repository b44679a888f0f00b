#pragma once

#include <cstdint>
#include <deque>
#include <span>

namespace VelunorAgent::Linux {

// The key presses and releases this process synthesises and has not yet
// seen come back. Keys sent through XTest come back to the key tap like any
// keyboard's, from the one device every XTest client shares; the system's
// own paste must never reach the matchers, so the tap passes by each event
// that is the next one expected. Main thread.
class SyntheticKeys {
 public:
  struct Key {
    std::uint8_t xKeyCode;
    bool press;
  };

  // Told before the keys are sent, in the order they are sent.
  void expect(std::span<const Key> keys) { pending_.insert(pending_.end(), keys.begin(), keys.end()); }
  // True, and no longer expected, when the event is the next one sent.
  bool consume(std::uint8_t xKeyCode, bool press) {
    if (pending_.empty() || pending_.front().xKeyCode != xKeyCode || pending_.front().press != press) return false;
    pending_.pop_front();
    return true;
  }

 private:
  std::deque<Key> pending_;
};

}  // namespace VelunorAgent::Linux
