#include "velunor/ffi/ports/inputs_listener.hpp"

#include "velunor/audio/microphone/inputs_listener.hpp"

namespace velunor::ffi::ports {

void InputsListener::changed() { listener_->changed(); }

}  // namespace velunor::ffi::ports
