#include "velunor/ffi/ports/capture_sink.hpp"

#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include "velunor/audio/capture/controller.hpp"
#include "velunor/audio/duration.hpp"
#include "velunor/audio/pcm/format.hpp"

namespace velunor::ffi::ports {

namespace {

// The samples of little-endian 32-bit float bytes, copied once; none unless
// the byte count is a whole number of samples. The bytes may sit at any
// address, so they are copied, never cast.
std::optional<std::vector<float>> samples_of(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % sizeof(float) != 0) return std::nullopt;
  std::vector<float> samples(bytes.size() / sizeof(float));
  if constexpr (std::endian::native == std::endian::little) {
    if (!bytes.empty()) std::memcpy(samples.data(), bytes.data(), bytes.size());
  } else {
    for (std::size_t i = 0; i < samples.size(); ++i) {
      std::uint32_t bits = 0;
      std::memcpy(&bits, bytes.data() + i * sizeof(float), sizeof(bits));
      samples[i] = std::bit_cast<float>(std::byteswap(bits));
    }
  }
  return samples;
}

}  // namespace

void CaptureSink::captured(std::span<const std::uint8_t> samples, std::uint32_t frames, double sample_rate,
                           std::uint32_t channels, bool non_interleaved, const std::optional<double>& presented) {
  const auto format = audio::pcm::PcmFormat::create(channels, non_interleaved, sample_rate);
  if (format) {
    if (auto read = samples_of(samples)) {
      if (auto buffer = audio::pcm::PcmBuffer::create(*format, frames, std::move(*read))) {
        std::optional<audio::Duration> first_frame;
        if (presented) first_frame = audio::Duration::from_seconds(*presented);
        sink_->captured(*buffer, first_frame);
        return;
      }
    }
  }
  sink_->failed({audio::capture::AudioCaptureFailure::UnsupportedFormat{}});
}

void CaptureSink::running() { sink_->running(); }

void CaptureSink::failed(const audio::capture::AudioCaptureFailure& failure) { sink_->failed(failure); }

}  // namespace velunor::ffi::ports
