#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velunor::audio::pcm {

// The layout of a captured buffer: an integral rate of 8000 to 192000 Hz and
// 1 to 8 channels, interleaved frame by frame or planar (one block per channel).
class PcmFormat {
 public:
  static constexpr std::uint32_t kMinRate = 8000;
  static constexpr std::uint32_t kMaxRate = 192000;
  static constexpr std::uint32_t kMaxChannels = 8;

  // None unless the rate is finite, integral and in range and the channel
  // count is in range.
  static std::optional<PcmFormat> create(std::uint32_t channels, bool non_interleaved, double sample_rate) noexcept;

  std::uint32_t sample_rate() const noexcept { return sample_rate_; }
  std::uint32_t channels() const noexcept { return channels_; }
  bool non_interleaved() const noexcept { return non_interleaved_; }

  friend bool operator==(const PcmFormat&, const PcmFormat&) = default;

 private:
  PcmFormat(std::uint32_t rate, std::uint32_t channels, bool non_interleaved) noexcept
      : sample_rate_(rate), channels_(channels), non_interleaved_(non_interleaved) {}

  std::uint32_t sample_rate_;
  std::uint32_t channels_;
  bool non_interleaved_;
};

// One captured buffer of 32-bit float samples (nominally -1.0 to 1.0); it
// always holds exactly frames × channels samples.
class PcmBuffer {
 public:
  // None (the samples are released) unless the sample count is frames × channels.
  static std::optional<PcmBuffer> create(PcmFormat format, std::uint32_t frames, std::vector<float> samples);

  const PcmFormat& format() const noexcept { return format_; }
  std::uint32_t frames() const noexcept { return frames_; }
  std::span<const float> samples() const noexcept { return samples_; }

 private:
  PcmBuffer(PcmFormat format, std::uint32_t frames, std::vector<float> samples) noexcept;

  std::vector<float> samples_;
  PcmFormat format_;
  std::uint32_t frames_;
};

// The largest per-channel RMS of the buffer, samples clamped to ±1.0 and
// non-finite ones counted as silence; 0.0 for an empty buffer.
float loudest_rms(const PcmBuffer& buffer) noexcept;

}  // namespace velunor::audio::pcm
