#pragma once

#include <cstdint>
#include <vector>

#include "velunor/audio/pcm/format.hpp"
#include "velunor/audio/pcm/resampler.hpp"

namespace velunor::audio::pcm {

// One float sample as signed 16-bit PCM: scaled by 32768, rounded to nearest
// with ties to even, saturated; NaN gives 0.
std::int16_t to_pcm16(float sample) noexcept;

// Mixes captured buffers to mono, resamples them to 16000 Hz and converts
// them to 16-bit. Every buffer must have the rate it was created for.
class PcmNormalizer {
 public:
  explicit PcmNormalizer(std::uint32_t input_rate) : resampler_(input_rate) {}

  // Appends every 16-bit sample this buffer completes.
  void normalize(const PcmBuffer& buffer, std::vector<std::int16_t>& out);
  // Ends the input and appends the remaining samples (once; later calls add nothing).
  void flush(std::vector<std::int16_t>& out);

  const PcmResampler& resampler() const noexcept { return resampler_; }

 private:
  void convert(std::vector<std::int16_t>& out);

  PcmResampler resampler_;
  std::vector<float> mono_;
  std::vector<float> output_;
};

}  // namespace velunor::audio::pcm
