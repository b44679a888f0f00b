#include "VelunorPorts/mac_trigger.hpp"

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
void MacHoldListener::holdBegan(VelunorAgent::HoldToTalkKey key, VelunorAgent::HoldIntent intent) {
  if (const auto listener = listener_) listener->holdBegan(intent, static_cast<std::uint32_t>(key.keyPresses()));
}

void MacHoldListener::holdEnded() {
  if (const auto listener = listener_) listener->holdEnded();
}

void MacHoldListener::holdCancelled() {
  if (const auto listener = listener_) listener->holdCancelled();
}

void MacHoldListener::holdLost() {
  if (const auto listener = listener_) listener->holdLost();
}

void MacHoldListener::registrationChanged(const RegistrationStatus& status) {
  if (const auto listener = listener_) listener->registrationChanged(triggerStatus(status));
}

bool MacHoldListener::claimsEscape() const {
  const auto listener = listener_;
  return listener && listener->claimsEscape();
}

void MacHoldListener::escapePressed() {
  if (const auto listener = listener_) listener->escapePressed();
}

void MacTrigger::start(const std::shared_ptr<VelunorCore::TriggerListener>& listener) {
  assertMain(*queue_);
  holdListener_->listener_ = listener;
}

void MacTrigger::stop() {
  onMain(*queue_, [&] { holdListener_->listener_ = nullptr; });
}

}  // namespace VelunorPorts
