#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace VelunorAgent {

// A device's native sample format: the rate in hertz, the channel count
// and whether each channel has a buffer of its own.
struct NativePCMFormat {
  std::int64_t sampleRate = 0;
  std::int64_t channels = 0;
  bool nonInterleaved = false;
  friend bool operator==(const NativePCMFormat&, const NativePCMFormat&) = default;
};

// The format a capture takes from a device at its rate and channel count:
// 1 to 8 channels at a whole rate of 8000 to 192000 Hz, interleaved; else
// nothing.
std::optional<NativePCMFormat> captureFormat(double rate, std::uint32_t channels);

// One captured buffer of 32-bit float samples at the native format. It
// views samples it does not own, valid for the call that hands it over.
class NativePCMBuffer {
 public:
  // Nothing unless frames ≥ 0 and the views fit the format: one view of
  // frames × channels samples when interleaved, else one view of frames
  // samples per channel.
  static std::optional<NativePCMBuffer> make(NativePCMFormat format, std::int64_t frames,
                                             std::span<const std::span<const float>> buffers);

  const NativePCMFormat& format() const noexcept { return format_; }
  std::int64_t frames() const noexcept { return frames_; }
  std::span<const std::span<const float>> buffers() const noexcept { return buffers_; }

 private:
  NativePCMBuffer(NativePCMFormat format, std::int64_t frames, std::span<const std::span<const float>> buffers)
      : format_(format), frames_(frames), buffers_(buffers) {}

  NativePCMFormat format_;
  std::int64_t frames_;
  std::span<const std::span<const float>> buffers_;
};

}  // namespace VelunorAgent
