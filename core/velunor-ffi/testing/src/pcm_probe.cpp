// The PCM probe: the harness's float samples through one capture pipeline,
// out as the PCM of the chunks it made, in order.
#include <bit>
#include <cstring>

#include "velunor/ffi/testing/audio_probes.hpp"

namespace velunor::ffi::testing {

namespace {

static_assert(std::endian::native == std::endian::little, "the probe reads floats as this machine holds them");

std::vector<std::uint8_t> payloads(const std::vector<audio::framing::AudioChunk>& chunks) {
  std::vector<std::uint8_t> bytes;
  for (const auto& chunk : chunks) bytes.insert(bytes.end(), chunk.bytes.begin(), chunk.bytes.end());
  return bytes;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> PcmProbe::consume(std::vector<std::uint8_t> samples, std::uint32_t frames,
                                                           double sample_rate, std::uint32_t channels,
                                                           bool non_interleaved) {
  const auto format = audio::pcm::PcmFormat::create(channels, non_interleaved, sample_rate);
  if (!format || samples.size() % sizeof(float) != 0) return std::nullopt;
  std::vector<float> floats(samples.size() / sizeof(float));
  if (!floats.empty()) std::memcpy(floats.data(), samples.data(), samples.size());
  auto buffer = audio::pcm::PcmBuffer::create(*format, frames, std::move(floats));
  if (!buffer) return std::nullopt;
  std::lock_guard lock(mutex_);
  auto chunks = pipeline_.consume(*buffer);
  if (!chunks) return std::nullopt;
  return payloads(*chunks);
}

std::vector<std::uint8_t> PcmProbe::finish() {
  std::lock_guard lock(mutex_);
  return payloads(pipeline_.finish());
}

}  // namespace velunor::ffi::testing
