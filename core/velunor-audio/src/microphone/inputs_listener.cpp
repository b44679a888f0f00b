#include "velunor/audio/microphone/inputs_listener.hpp"

namespace velunor::audio::microphone {

void InputsListener::changed() {
  // Counting and sending under one lock keeps the counts in order.
  const std::lock_guard lock(mutex_);
  sender_->send(++count_);
}

}  // namespace velunor::audio::microphone
