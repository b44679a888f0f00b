#include "VelunorAgent/LevelMeter/capture_samples.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace VelunorAgent::CaptureSamples {

namespace {

float clamped(float sample) {
  if (!std::isfinite(sample)) return 0;
  if (sample <= -1) return -1;
  if (sample > 1) return 1;
  return sample;
}

// The loudest channel of one view holding `channels` interleaved channels.
float loudestChannel(std::span<const float> samples, std::size_t channels, std::size_t frames) {
  float loudest = 0;
  for (std::size_t channel = 0; channel < channels; ++channel) {
    double sum = 0;
    for (std::size_t frame = 0; frame < frames; ++frame) {
      const float value = clamped(samples[frame * channels + channel]);
      sum += static_cast<double>(value) * value;
    }
    loudest = std::max(loudest, static_cast<float>(std::sqrt(sum / static_cast<double>(frames))));
  }
  return loudest;
}

}  // namespace

float rms(const NativePCMBuffer& buffer) {
  const auto frames = static_cast<std::size_t>(buffer.frames());
  const auto& format = buffer.format();
  if (frames == 0 || format.channels <= 0) return 0;
  // A buffer checked its views against its format when it was made: one
  // view per channel when planar, else one view of every channel.
  const std::size_t channelsPerView = format.nonInterleaved ? 1 : static_cast<std::size_t>(format.channels);
  float level = 0;
  for (const auto& view : buffer.buffers()) level = std::max(level, loudestChannel(view, channelsPerView, frames));
  return level;
}

}  // namespace VelunorAgent::CaptureSamples
