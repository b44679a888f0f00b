#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "velunor/audio/level/ballistics.hpp"
#include "velunor/audio/level/meter_sink.hpp"

namespace velunor::audio::level {

// What the shell's separate level meter feeds, one RMS value per buffer it
// measures; shared with the screen that shows the level.
class MeterInput {
 public:
  explicit MeterInput(std::shared_ptr<LevelSender> sender) noexcept : sink_(std::move(sender)) {}

  // Meters one buffer and publishes the level when one is due.
  void buffer(float rms, std::uint32_t frames, double sample_rate);
  void end(const microphone::MicrophoneInputFailure& failure) { sink_.end(failure); }
  void close() { sink_.close(); }

 private:
  MeterSink sink_;
  std::mutex mutex_;
  LevelBallistics ballistics_;
};

}  // namespace velunor::audio::level
