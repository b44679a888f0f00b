#pragma once

#include <functional>
#include <vector>

#include "VelunorAgent/Registration/registration_status.hpp"

namespace VelunorAgent {

// The hold keys' registration as the setup, the shortcut settings and the
// menu bar drive and read it. Main thread only.
class HotkeyRegistering {
 public:
  using StatusChange = std::function<void(const RegistrationStatus&)>;

  virtual ~HotkeyRegistering() = default;

  virtual RegistrationStatus status() const = 0;
  // False until the first status is published: while the session the keys
  // depend on is still being restored, status() is only a placeholder.
  virtual bool statusKnown() const { return true; }
  // One entry per configured key; by default the status's key alone.
  virtual std::vector<HotkeyRegistration> registrations() const;
  virtual ReplacementShortcutStatus replacement() const = 0;
  // Told after every published change, of the status, the per-key list or
  // the replacement.
  virtual const StatusChange& onStatusChange() const = 0;
  virtual void setOnStatusChange(StatusChange callback) = 0;

  virtual void sessionChanged(bool active) = 0;
  virtual void pause(bool on, PauseOwner owner) = 0;
  virtual void suspend(bool on, SuspensionReason reason) = 0;
  virtual void refresh() = 0;
  // Clears a block left by a tap the system disabled, then looks again.
  virtual void retry() = 0;
};

}  // namespace VelunorAgent
