#include "velunor/audio/pcm/normalizer.hpp"

#include <algorithm>
#include <cmath>

namespace velunor::audio::pcm {

std::int16_t to_pcm16(float sample) noexcept {
  if (std::isnan(sample)) {
    return 0;
  }
  // Clamping first is the same as clamping after rounding, as both bounds are
  // integers. Adding and removing 1.5 × 2^23 then rounds to an integer in the
  // current rounding mode, which is to nearest with ties to even.
  const float clamped = std::clamp(sample * 32768.0f, -32768.0f, 32767.0f);
  constexpr float kRounder = 12582912.0f;
  return static_cast<std::int16_t>((clamped + kRounder) - kRounder);
}

void PcmNormalizer::normalize(const PcmBuffer& buffer, std::vector<std::int16_t>& out) {
  output_.clear();
  const std::span<const float> samples = buffer.samples();
  const std::size_t channels = buffer.format().channels();
  if (channels == 1) {
    resampler_.push(samples, output_);
  } else {
    // Frame j, channel c sits at j + c × frames (planar) or j × channels + c.
    // Channel by channel over all frames: each frame's sum still starts from
    // 0.0 and adds its channels in order.
    const std::size_t frames = buffer.frames();
    const bool planar = buffer.format().non_interleaved();
    const std::size_t frame_step = planar ? 1 : channels;
    const std::size_t channel_step = planar ? frames : 1;
    mono_.assign(frames, 0.0f);
    float* mono = mono_.data();
    for (std::size_t c = 0; c < channels; ++c) {
      const float* channel = samples.data() + c * channel_step;
      if (planar) {
        for (std::size_t j = 0; j < frames; ++j) {
          mono[j] += channel[j];
        }
      } else {
        for (std::size_t j = 0; j < frames; ++j) {
          mono[j] += channel[j * frame_step];
        }
      }
    }
    const auto divisor = static_cast<float>(channels);
    for (std::size_t j = 0; j < frames; ++j) {
      mono[j] /= divisor;
    }
    resampler_.push(mono_, output_);
  }
  convert(out);
}

void PcmNormalizer::flush(std::vector<std::int16_t>& out) {
  output_.clear();
  resampler_.flush(output_);
  convert(out);
}

void PcmNormalizer::convert(std::vector<std::int16_t>& out) {
  const std::size_t at = out.size();
  out.resize(at + output_.size());
  std::transform(output_.begin(), output_.end(), out.begin() + static_cast<std::ptrdiff_t>(at),
                 [](float sample) { return to_pcm16(sample); });
  output_.clear();
}

}  // namespace velunor::audio::pcm
