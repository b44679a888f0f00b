#include "recognition/log_mel.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace velunor::service::recognition {

namespace {

using Complex = std::complex<double>;

// Slaney's mel scale: linear below 1 kHz, logarithmic above.
constexpr double kMinLogHertz = 1000.0;
constexpr double kMinLogMel = 15.0;
const double kLogStep = 27.0 / std::log(6.4);

double mel_of_hertz(double hertz) {
  return hertz < kMinLogHertz ? 3.0 * hertz / 200.0 : kMinLogMel + std::log(hertz / kMinLogHertz) * kLogStep;
}
double hertz_of_mel(double mel) {
  return mel < kMinLogMel ? 200.0 * mel / 3.0 : kMinLogHertz * std::exp((mel - kMinLogMel) / kLogStep);
}

// A mixed-radix transform of one window's length (400 = 2^4 * 5^2), from
// the roots of unity of that length.
class Transform {
 public:
  Transform() : roots_(kFftSize), scratch_(kFftSize) {
    for (int k = 0; k < kFftSize; ++k)
      roots_[static_cast<std::size_t>(k)] = std::polar(1.0, -2.0 * std::numbers::pi * k / kFftSize);
  }
  void run(const Complex* in, Complex* out) { step(in, 1, out, kFftSize); }

 private:
  void step(const Complex* in, std::size_t stride, Complex* out, std::size_t n) {
    if (n == 1) {
      out[0] = in[0];
      return;
    }
    std::size_t p = 2;
    while (n % p != 0) ++p;
    const std::size_t m = n / p;
    for (std::size_t r = 0; r < p; ++r) step(in + r * stride, stride * p, out + r * m, m);
    // out[r * m + k] holds the r-th sub-transform's bin k.
    const std::size_t root_step = kFftSize / n;
    for (std::size_t k = 0; k < n; ++k) {
      Complex sum = 0;
      for (std::size_t r = 0; r < p; ++r) sum += out[r * m + k % m] * roots_[(r * k * root_step) % kFftSize];
      scratch_[k] = sum;
    }
    std::copy_n(scratch_.begin(), n, out);
  }

  std::vector<Complex> roots_;
  std::vector<Complex> scratch_;
};

}  // namespace

std::vector<float> mel_filters(int mels) {
  const double low = mel_of_hertz(0.0);
  const double high = mel_of_hertz(kSampleRate / 2.0);
  std::vector<double> edges(static_cast<std::size_t>(mels) + 2);
  for (std::size_t i = 0; i < edges.size(); ++i)
    edges[i] = hertz_of_mel(low + (high - low) * static_cast<double>(i) / static_cast<double>(mels + 1));
  std::vector<float> filters(static_cast<std::size_t>(mels) * kFrequencyBins);
  for (int m = 0; m < mels; ++m) {
    const auto at = static_cast<std::size_t>(m);
    const double normalise = 2.0 / (edges[at + 2] - edges[at]);
    for (int bin = 0; bin < kFrequencyBins; ++bin) {
      const double hertz = static_cast<double>(kSampleRate / 2) * bin / (kFrequencyBins - 1);
      const double rising = (hertz - edges[at]) / (edges[at + 1] - edges[at]);
      const double falling = (edges[at + 2] - hertz) / (edges[at + 2] - edges[at + 1]);
      filters[at * kFrequencyBins + static_cast<std::size_t>(bin)] =
          static_cast<float>(std::max(0.0, std::min(rising, falling)) * normalise);
    }
  }
  return filters;
}

std::vector<float> unit_samples(std::span<const std::int16_t> samples) {
  std::vector<float> out(samples.size());
  std::transform(samples.begin(), samples.end(), out.begin(),
                 [](std::int16_t s) { return static_cast<float>(s) / 32768.0f; });
  return out;
}

LogMel log_mel(std::span<const float> audio, int mels, std::size_t padded_samples) {
  const std::size_t length = std::max(audio.size(), padded_samples);
  LogMel result;
  result.mels = mels;
  result.frames = static_cast<int>(length / kHopLength);
  result.values.assign(static_cast<std::size_t>(mels) * static_cast<std::size_t>(result.frames), 0.0f);
  if (result.frames == 0) return result;
  constexpr int half = kFftSize / 2;
  const auto sample = [&](std::ptrdiff_t i) -> double {
    // Reflected at both ends of the padded audio (the end sample is not
    // repeated), silence past the audio.
    const auto n = static_cast<std::ptrdiff_t>(length);
    if (i < 0) i = -i;
    if (i >= n) i = 2 * (n - 1) - i;
    return i < static_cast<std::ptrdiff_t>(audio.size()) ? audio[static_cast<std::size_t>(i)] : 0.0;
  };
  std::vector<double> window(kFftSize);
  for (int i = 0; i < kFftSize; ++i)
    window[static_cast<std::size_t>(i)] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / kFftSize);
  const auto filters = mel_filters(mels);
  // Each filter's first and last bin that it weighs.
  std::vector<std::pair<int, int>> spans(static_cast<std::size_t>(mels), {kFrequencyBins, -1});
  for (int m = 0; m < mels; ++m) {
    for (int bin = 0; bin < kFrequencyBins; ++bin) {
      if (filters[static_cast<std::size_t>(m) * kFrequencyBins + static_cast<std::size_t>(bin)] != 0.0f) {
        auto& span = spans[static_cast<std::size_t>(m)];
        span = {std::min(span.first, bin), std::max(span.second, bin)};
      }
    }
  }
  Transform transform;
  std::vector<Complex> frame(kFftSize);
  std::vector<Complex> spectrum(kFftSize);
  std::vector<double> power(kFrequencyBins);
  double loudest = -std::numeric_limits<double>::infinity();
  std::vector<double> logs(result.values.size());
  for (int f = 0; f < result.frames; ++f) {
    const auto centre = static_cast<std::ptrdiff_t>(f) * kHopLength;
    bool silent = true;
    for (int i = 0; i < kFftSize; ++i) {
      const double value = sample(centre - half + i);
      silent = silent && value == 0.0;
      frame[static_cast<std::size_t>(i)] = value * window[static_cast<std::size_t>(i)];
    }
    // The silence the encoder hears after the audio is most of its frames:
    // their spectrum is zero, without the transform.
    if (silent) {
      std::fill(power.begin(), power.end(), 0.0);
    } else {
      transform.run(frame.data(), spectrum.data());
      for (int bin = 0; bin < kFrequencyBins; ++bin)
        power[static_cast<std::size_t>(bin)] = std::norm(spectrum[static_cast<std::size_t>(bin)]);
    }
    for (int m = 0; m < mels; ++m) {
      double energy = 0;
      const auto [first, last] = spans[static_cast<std::size_t>(m)];
      for (int bin = first; bin <= last; ++bin)
        energy +=
            static_cast<double>(filters[static_cast<std::size_t>(m) * kFrequencyBins + static_cast<std::size_t>(bin)]) *
            power[static_cast<std::size_t>(bin)];
      const double value = std::log10(std::max(energy, 1e-10));
      logs[static_cast<std::size_t>(m) * static_cast<std::size_t>(result.frames) + static_cast<std::size_t>(f)] = value;
      loudest = std::max(loudest, value);
    }
  }
  for (std::size_t i = 0; i < logs.size(); ++i)
    result.values[i] = static_cast<float>((std::max(logs[i], loudest - 8.0) + 4.0) / 4.0);
  return result;
}

}  // namespace velunor::service::recognition
