#pragma once

#include <variant>

#include "velunor/audio/microphone/input_failure.hpp"

namespace velunor::audio::level {

// What the level channel carries: a display level, or the failure that
// stopped the meter.
struct MicrophoneMeterEvent {
  struct Level {
    float value;  // 0.0 to 1.0
    friend bool operator==(const Level&, const Level&) = default;
  };
  struct Ended {
    microphone::MicrophoneInputFailure failure;
    friend bool operator==(const Ended&, const Ended&) = default;
  };

  std::variant<Level, Ended> value;

  friend bool operator==(const MicrophoneMeterEvent&, const MicrophoneMeterEvent&) = default;
};

}  // namespace velunor::audio::level
