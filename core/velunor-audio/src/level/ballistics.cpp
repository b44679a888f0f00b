#include "velunor/audio/level/ballistics.hpp"

#include <algorithm>
#include <cmath>

namespace velunor::audio::level {
namespace {

constexpr double kFallSeconds = 0.3;
constexpr double kEmitSeconds = 0.033;

}  // namespace

float display_level(float rms) noexcept {
  if (!std::isfinite(rms) || rms <= 0.0f) {
    return 0.0f;
  }
  const float decibels = 20.0f * std::log10(std::min(rms, 1.0f));
  return std::clamp((decibels + 60.0f) / 60.0f, 0.0f, 1.0f);
}

std::optional<float> LevelBallistics::meter(float rms, std::uint64_t frames, double sample_rate) noexcept {
  if (frames == 0 || !std::isfinite(sample_rate) || sample_rate <= 0.0) {
    return std::nullopt;
  }
  const double dt = static_cast<double>(frames) / sample_rate;
  const float decayed = held_level_ + static_cast<float>(dt / -kFallSeconds);
  // fmax ignores a NaN operand.
  held_level_ = std::fmax(std::fmax(display_level(rms), decayed), 0.0f);
  since_emit_ += dt;
  if (since_emit_ < kEmitSeconds) {
    return std::nullopt;
  }
  since_emit_ = 0.0;
  return std::min(held_level_, 1.0f);
}

}  // namespace velunor::audio::level
