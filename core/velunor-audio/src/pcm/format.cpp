#include "velunor/audio/pcm/format.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace velunor::audio::pcm {

std::optional<PcmFormat> PcmFormat::create(std::uint32_t channels, bool non_interleaved, double sample_rate) noexcept {
  // The comparisons are false for NaN, so it falls out with the range check.
  if (!(sample_rate >= kMinRate && sample_rate <= kMaxRate) || std::round(sample_rate) != sample_rate || channels < 1 ||
      channels > kMaxChannels) {
    return std::nullopt;
  }
  return PcmFormat(static_cast<std::uint32_t>(sample_rate), channels, non_interleaved);
}

PcmBuffer::PcmBuffer(PcmFormat format, std::uint32_t frames, std::vector<float> samples) noexcept
    : samples_(std::move(samples)), format_(format), frames_(frames) {}

std::optional<PcmBuffer> PcmBuffer::create(PcmFormat format, std::uint32_t frames, std::vector<float> samples) {
  if (samples.size() != std::uint64_t{frames} * format.channels()) {
    return std::nullopt;
  }
  return PcmBuffer(format, frames, std::move(samples));
}

namespace {

float loudness(float x) noexcept {
  if (!std::isfinite(x)) {
    return 0.0f;
  }
  const float clamped = std::clamp(x, -1.0f, 1.0f);
  return clamped * clamped;
}

}  // namespace

float loudest_rms(const PcmBuffer& buffer) noexcept {
  const std::span<const float> samples = buffer.samples();
  const std::size_t channels = buffer.format().channels();
  float loudest = 0.0f;
  if (buffer.format().non_interleaved()) {
    const std::size_t run = buffer.frames();
    if (run == 0 || samples.empty()) {
      return 0.0f;
    }
    for (std::size_t start = 0; start < samples.size(); start += run) {
      const std::size_t length = std::min(run, samples.size() - start);
      float sum = 0.0f;
      for (std::size_t j = 0; j < length; ++j) {
        sum += loudness(samples[start + j]);
      }
      loudest = std::max(loudest, std::sqrt(sum / static_cast<float>(length)));
    }
    return loudest;
  }
  if (channels == 0 || samples.size() < channels) {
    return 0.0f;
  }
  const std::size_t frames = samples.size() / channels;
  std::array<float, PcmFormat::kMaxChannels> sums{};
  for (std::size_t j = 0; j < frames; ++j) {
    for (std::size_t c = 0; c < channels; ++c) {
      sums[c] += loudness(samples[j * channels + c]);
    }
  }
  for (std::size_t c = 0; c < channels; ++c) {
    loudest = std::max(loudest, std::sqrt(sums[c] / static_cast<float>(frames)));
  }
  return loudest;
}

}  // namespace velunor::audio::pcm
