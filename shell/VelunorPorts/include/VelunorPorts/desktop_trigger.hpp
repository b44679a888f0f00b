#pragma once

#include <memory>

#include "VelunorAgent/Registration/hold_to_talk_listener.hpp"
#include "VelunorCore/generated/session_ports_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPorts {

// Carries the registration's holds to the session. Called on the main
// thread by the registration and forwarded at once; while the core has no
// listener here (before its start, after its stop) a hold reaches nothing
// and Escape is never claimed.
class DesktopHoldListener final : public VelunorAgent::HoldToTalkListener {
 public:
  void holdBegan(VelunorAgent::HoldToTalkKey key, VelunorAgent::HoldIntent intent) override;
  void holdEnded() override;
  void holdCancelled() override;
  void holdLost() override;
  void registrationChanged(const VelunorAgent::RegistrationStatus& status) override;
  bool claimsEscape() const override;
  void escapePressed() override;

 private:
  friend class DesktopTrigger;

  // Main thread only.
  std::shared_ptr<VelunorCore::TriggerListener> listener_;
};

// The session's hold key. The core starts it from its own start, which the
// shell calls on the main thread, so the start asserts the main thread
// rather than hopping there; the stop may come from a core thread.
class DesktopTrigger final : public VelunorCore::Trigger {
 public:
  explicit DesktopTrigger(VelunorPlatform::MainQueue& queue)
      : queue_(&queue), holdListener_(std::make_shared<DesktopHoldListener>()) {}

  // The listener the hotkey registration is made with.
  const std::shared_ptr<DesktopHoldListener>& holdListener() const noexcept { return holdListener_; }

  void start(const std::shared_ptr<VelunorCore::TriggerListener>& listener) override;
  void stop() override;

 private:
  VelunorPlatform::MainQueue* queue_;
  std::shared_ptr<DesktopHoldListener> holdListener_;
};

}  // namespace VelunorPorts
