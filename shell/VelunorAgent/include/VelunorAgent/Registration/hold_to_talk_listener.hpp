#pragma once

#include "VelunorAgent/Keys/hold_intent.hpp"
#include "VelunorAgent/Keys/hold_to_talk_key.hpp"
#include "VelunorAgent/Registration/registration_status.hpp"

namespace VelunorAgent {

// What the registration tells about holds. Every call is synchronous, on
// the main thread. A hold is told began once, then exactly one of ended,
// cancelled or lost.
class HoldToTalkListener {
 public:
  virtual ~HoldToTalkListener() = default;
  virtual void holdBegan(HoldToTalkKey key, HoldIntent intent) = 0;
  virtual void holdEnded() = 0;
  virtual void holdCancelled() = 0;
  // The key's state can no longer be known: its release may have gone
  // unseen. What was dictated is kept rather than written.
  virtual void holdLost() = 0;
  // Only when the status's case or key changed.
  virtual void registrationChanged(const RegistrationStatus& status) = 0;
  // Whether an Escape press pressed alone now belongs to the listener.
  virtual bool claimsEscape() const = 0;
  virtual void escapePressed() = 0;
};

}  // namespace VelunorAgent
