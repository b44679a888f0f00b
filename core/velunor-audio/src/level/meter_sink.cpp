#include "velunor/audio/level/meter_sink.hpp"

namespace velunor::audio::level {

void MeterSink::level(float value) {
  const std::lock_guard lock(mutex_);
  if (closed_ || ended_) {
    return;
  }
  sender_->send(MicrophoneMeterEvent{MicrophoneMeterEvent::Level{value}});
}

void MeterSink::end(const microphone::MicrophoneInputFailure& failure) {
  const std::lock_guard lock(mutex_);
  if (closed_ || ended_) {
    return;
  }
  ended_ = true;
  sender_->send(MicrophoneMeterEvent{MicrophoneMeterEvent::Ended{failure}});
}

void MeterSink::close() {
  const std::lock_guard lock(mutex_);
  if (closed_) {
    return;
  }
  closed_ = true;
  sender_->send_quietly(std::nullopt);
}

}  // namespace velunor::audio::level
