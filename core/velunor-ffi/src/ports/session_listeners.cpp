#include "velunor/ffi/ports/session_listeners.hpp"

#include "velunor/session/ports/platform.hpp"
#include "velunor/session/session/handle.hpp"

namespace velunor::ffi::ports {

void TriggerListener::hold_began(session::HoldIntent intent, std::uint32_t key_presses) {
  listener_->hold_began(intent, key_presses);
}
void TriggerListener::hold_ended() { listener_->hold_ended(); }
void TriggerListener::hold_cancelled() { listener_->hold_cancelled(); }
void TriggerListener::hold_lost() { listener_->hold_lost(); }
void TriggerListener::registration_changed(session::TriggerStatus status) { listener_->registration_changed(status); }
void TriggerListener::escape_pressed() { listener_->escape_pressed(); }
bool TriggerListener::claims_escape() { return listener_->claims_escape(); }

void DisruptionListener::disrupted(session::ports::SystemDisruption disruption) { listener_->disrupted(disruption); }

}  // namespace velunor::ffi::ports
