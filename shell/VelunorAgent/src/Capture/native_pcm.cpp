#include "VelunorAgent/Capture/native_pcm.hpp"

#include <algorithm>
#include <cmath>

namespace VelunorAgent {

std::optional<NativePCMFormat> captureFormat(double rate, std::uint32_t channels) {
  if (channels < 1 || channels > 8) return std::nullopt;
  if (!std::isfinite(rate) || rate != std::floor(rate) || rate < 8000 || rate > 192000) return std::nullopt;
  return NativePCMFormat{static_cast<std::int64_t>(rate), static_cast<std::int64_t>(channels), false};
}

std::optional<NativePCMBuffer> NativePCMBuffer::make(NativePCMFormat format, std::int64_t frames,
                                                     std::span<const std::span<const float>> buffers) {
  if (frames < 0 || format.channels < 0) return std::nullopt;
  const auto size = [](const std::span<const float>& view) { return static_cast<std::int64_t>(view.size()); };
  if (format.nonInterleaved) {
    if (static_cast<std::int64_t>(buffers.size()) != format.channels) return std::nullopt;
    if (!std::ranges::all_of(buffers, [&](const auto& view) { return size(view) == frames; })) return std::nullopt;
  } else {
    if (buffers.size() != 1 || size(buffers[0]) != frames * format.channels) return std::nullopt;
  }
  return NativePCMBuffer(format, frames, buffers);
}

}  // namespace VelunorAgent
