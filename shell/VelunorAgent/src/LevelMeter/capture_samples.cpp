#include "VelunorAgent/LevelMeter/capture_samples.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace VelunorAgent::CaptureSamples {

namespace Format = VelunorPlatform::AudioFormat;

namespace {

float clamped(float sample) {
  if (!std::isfinite(sample)) return 0;
  if (sample <= -1) return -1;
  if (sample > 1) return 1;
  return sample;
}

// The loudest channel of one interleaved buffer of `frames` frames.
template <typename Sample, typename Scale>
float loudestChannel(const Sample* samples, std::uint32_t channels, std::uint32_t frames, Scale scale) {
  float loudest = 0;
  for (std::uint32_t channel = 0; channel < channels; ++channel) {
    double sum = 0;
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
      const float value = clamped(scale(samples[static_cast<std::size_t>(frame) * channels + channel]));
      sum += static_cast<double>(value) * value;
    }
    loudest = std::max(loudest, static_cast<float>(std::sqrt(sum / frames)));
  }
  return loudest;
}

}  // namespace

float rms(std::span<const VelunorPlatform::AudioBuffer> list, const VelunorPlatform::AudioStreamDescription& format) {
  if (format.formatID != Format::linearPCM || (format.formatFlags & Format::flagIsBigEndian) != 0) return 0;
  const bool floats = (format.formatFlags & Format::flagIsFloat) != 0 && format.bitsPerChannel == 32;
  const bool shorts = (format.formatFlags & Format::flagIsSignedInteger) != 0 && format.bitsPerChannel == 16;
  float level = 0;
  for (const auto& buffer : list) {
    if (buffer.data == nullptr) continue;
    const std::uint32_t channels = buffer.channels;
    if (floats) {
      const std::uint32_t samples = buffer.byteSize / 4;
      if (channels < 1 || channels > samples) continue;
      level = std::max(level, loudestChannel(static_cast<const float*>(buffer.data), channels, samples / channels,
                                             [](float sample) { return sample; }));
    } else if (shorts) {
      const std::uint32_t samples = buffer.byteSize / 2;
      if (channels < 1 || channels > samples) continue;
      level =
          std::max(level, loudestChannel(static_cast<const std::int16_t*>(buffer.data), channels, samples / channels,
                                         [](std::int16_t sample) { return static_cast<float>(sample) / 32768.0f; }));
    }
  }
  return level;
}

}  // namespace VelunorAgent::CaptureSamples
