#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velunor::service::recognition {

// The speech models' input: log-mel spectrogram frames of 16 kHz audio,
// 25 ms periodic Hann windows every 10 ms, centred (the signal reflected at
// both ends), their power spectra through Slaney-scaled triangular mel
// filters up to 8 kHz, then log10 (floored at 1e-10), held within 8 of the
// loudest value and scaled as (x + 4) / 4.
inline constexpr int kSampleRate = 16'000;
inline constexpr int kFftSize = 400;
inline constexpr int kHopLength = 160;
inline constexpr int kFrequencyBins = kFftSize / 2 + 1;
// The models' window: 30 s, 3,000 frames.
inline constexpr std::size_t kWindowSamples = 30 * kSampleRate;
inline constexpr int kWindowFrames = 3'000;

// The mel filters, [mels][frequency bins], each filter's area normalised.
std::vector<float> mel_filters(int mels);

struct LogMel {
  int mels = 0;
  int frames = 0;
  // [mels][frames]
  std::vector<float> values;

  float at(int mel, int frame) const {
    return values[static_cast<std::size_t>(mel) * static_cast<std::size_t>(frames) + static_cast<std::size_t>(frame)];
  }
};

// The frames of the audio (samples in [-1, 1]) after it is padded with
// silence to `padded_samples` (none when the audio is as long or longer):
// one frame per hop of the padded audio, the last, centred on its very
// end, left out.
LogMel log_mel(std::span<const float> audio, int mels, std::size_t padded_samples);

// 16-bit samples as the models take them, in [-1, 1).
std::vector<float> unit_samples(std::span<const std::int16_t> samples);

}  // namespace velunor::service::recognition
