#pragma once

#include <functional>

#include "VelunorShellSupport/update_state.hpp"

namespace VelunorShellSupport {

using UpdateObserver = std::function<void(const UpdateState&)>;

// The update service as the rest of the shell sees it. Main thread.
class AppUpdating {
 public:
  virtual ~AppUpdating() = default;

  virtual UpdateState state() const = 0;
  // Called with every later change, not with the present state.
  virtual void observe(UpdateObserver observer) = 0;
  // Whether found updates download and install without asking.
  virtual bool automaticallyInstalls() const = 0;
  virtual void setAutomaticallyInstalls(bool on) = 0;
  // Starts a user-initiated check when one may start.
  virtual void checkNow() = 0;
  // Accepts the update that waits in `available`.
  virtual void installNow() = 0;
};

// The service of a build whose bundle does not configure updates: off for
// the life of the process, and every command does nothing.
class DisabledUpdates final : public AppUpdating {
 public:
  UpdateState state() const override { return {UpdateState::off{UpdateOff::notConfigured}}; }
  void observe(UpdateObserver) override {}
  bool automaticallyInstalls() const override { return false; }
  void setAutomaticallyInstalls(bool) override {}
  void checkNow() override {}
  void installNow() override {}
};

}  // namespace VelunorShellSupport
