#pragma once

// Speech as a room and a microphone give it: noise mixed in at a ratio to
// the speech's active level, other voices' babble, a voice that many dB
// down. 16 kHz signed 16-bit samples, as the live channel carries them.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace velunor::service::testing {

// The level of a voice while it speaks, in dBFS: the mean power of its
// 20 ms frames within 30 dB of its loudest, so that the silence before,
// between and after its words does not lower it.
inline double active_level_db(std::span<const std::int16_t> samples) {
  constexpr std::size_t kFrame = 320;
  std::vector<double> powers;
  for (std::size_t at = 0; at + kFrame <= samples.size(); at += kFrame) {
    double sum = 0;
    for (std::size_t i = at; i < at + kFrame; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    powers.push_back(sum / kFrame / (32768.0 * 32768.0));
  }
  if (powers.empty()) return -120.0;
  const double loudest = *std::max_element(powers.begin(), powers.end());
  double sum = 0;
  std::size_t active = 0;
  for (const auto power : powers)
    if (power >= loudest * 1e-3) {
      sum += power;
      ++active;
    }
  return 10.0 * std::log10(sum / static_cast<double>(active) + 1e-12);
}

// White noise of unit power, the same for the same seed.
inline std::vector<double> white_noise(std::size_t count, std::uint32_t seed) {
  std::mt19937 draws(seed);
  std::normal_distribution<double> normal;
  std::vector<double> out(count);
  for (auto& value : out) value = normal(draws);
  return out;
}

// The samples, `gain_db` louder (or, below 0, quieter), clipped as a
// converter clips.
inline std::vector<std::int16_t> with_gain(std::span<const std::int16_t> samples, double gain_db) {
  const double gain = std::pow(10.0, gain_db / 20.0);
  std::vector<std::int16_t> out;
  out.reserve(samples.size());
  for (const auto sample : samples)
    out.push_back(static_cast<std::int16_t>(std::clamp(std::lround(sample * gain), -32768L, 32767L)));
  return out;
}

// The speech with `noise` (any level; repeated when shorter) mixed in so
// that the speech's active level is `snr_db` over the noise's power.
inline std::vector<std::int16_t> with_noise(std::span<const std::int16_t> speech, std::span<const double> noise,
                                            double snr_db) {
  if (noise.empty()) return {speech.begin(), speech.end()};
  double power = 0;
  for (const auto value : noise) power += value * value;
  power /= static_cast<double>(noise.size());
  const double wanted = std::pow(10.0, (active_level_db(speech) - snr_db) / 10.0) * 32768.0 * 32768.0;
  const double scale = power > 0 ? std::sqrt(wanted / power) : 0.0;
  std::vector<std::int16_t> out;
  out.reserve(speech.size());
  for (std::size_t i = 0; i < speech.size(); ++i)
    out.push_back(static_cast<std::int16_t>(
        std::clamp(std::lround(speech[i] + scale * noise[i % noise.size()]), -32768L, 32767L)));
  return out;
}

// Other voices talking at once, each at the same active level: the
// babble of a room, as noise for with_noise.
inline std::vector<double> babble(const std::vector<std::vector<std::int16_t>>& voices) {
  std::size_t longest = 0;
  for (const auto& voice : voices) longest = std::max(longest, voice.size());
  std::vector<double> out(longest, 0.0);
  for (const auto& voice : voices) {
    if (voice.empty()) continue;
    const double scale = std::pow(10.0, -active_level_db(voice) / 20.0) / 32768.0;
    for (std::size_t i = 0; i < longest; ++i) out[i] += scale * voice[i % voice.size()];
  }
  return out;
}

}  // namespace velunor::service::testing
