#pragma once

#include <cstdint>
#include <optional>

namespace velunor::audio::level {

// The display level of a loudness: 60 dB mapped onto 0 to 1 (rms 1.0 is 1.0,
// rms 0.001 and below are 0.0); zero, negative and non-finite values are 0.0.
float display_level(float rms) noexcept;

// A level that rises at once and falls by the full scale in 0.3 s, published
// about every 33 ms of audio.
class LevelBallistics {
 public:
  // Meters one buffer of `frames` frames at `sample_rate`, and returns the
  // level to publish if one is due. A buffer of no frames, or a rate that is
  // not a positive finite number, changes nothing.
  std::optional<float> meter(float rms, std::uint64_t frames, double sample_rate) noexcept;

  float held_level() const noexcept { return held_level_; }

 private:
  float held_level_ = 0.0f;
  double since_emit_ = 0.0;
};

}  // namespace velunor::audio::level
