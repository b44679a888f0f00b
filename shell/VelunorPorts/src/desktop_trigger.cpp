#include "VelunorPorts/desktop_trigger.hpp"

#include <variant>

#include "VelunorPorts/on_main.hpp"

namespace VelunorPorts {

using VelunorAgent::RegistrationStatus;
using VelunorCore::TriggerStatus;

namespace {

// The session only needs to know whether holds can come.
TriggerStatus triggerStatus(const RegistrationStatus& status) {
  if (std::holds_alternative<RegistrationStatus::registered>(status.value)) return TriggerStatus::registered;
  if (std::holds_alternative<RegistrationStatus::signedOut>(status.value)) return TriggerStatus::signedOut;
  return TriggerStatus::unavailable;
}

}  // namespace

// Each call holds the listener it started with: the core may stop the
// trigger from inside the call it is being told.
void DesktopHoldListener::holdBegan(VelunorAgent::HoldToTalkKey key, VelunorAgent::HoldIntent intent) {
  if (const auto listener = listener_) listener->holdBegan(intent, static_cast<std::uint32_t>(key.keyPresses()));
}

void DesktopHoldListener::holdEnded() {
  if (const auto listener = listener_) listener->holdEnded();
}

void DesktopHoldListener::holdCancelled() {
  if (const auto listener = listener_) listener->holdCancelled();
}

void DesktopHoldListener::holdLost() {
  if (const auto listener = listener_) listener->holdLost();
}

void DesktopHoldListener::registrationChanged(const RegistrationStatus& status) {
  if (const auto listener = listener_) listener->registrationChanged(triggerStatus(status));
}

bool DesktopHoldListener::claimsEscape() const {
  const auto listener = listener_;
  return listener && listener->claimsEscape();
}

void DesktopHoldListener::escapePressed() {
  if (const auto listener = listener_) listener->escapePressed();
}

void DesktopTrigger::start(const std::shared_ptr<VelunorCore::TriggerListener>& listener) {
  assertMain(*queue_);
  holdListener_->listener_ = listener;
}

void DesktopTrigger::stop() {
  onMain(*queue_, [&] { holdListener_->listener_ = nullptr; });
}

}  // namespace VelunorPorts
