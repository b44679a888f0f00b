#include "common/Microphone/float_frames.hpp"

#include <algorithm>
#include <cstring>

namespace VelunorAgent::Linux {

void FloatFrames::reset(NativePCMFormat format, std::size_t largest) {
  format_ = format;
  largest_ = largest > 0 ? largest : 1;
  pending_.clear();
}

void FloatFrames::append(std::span<const std::byte> bytes, const Buffer& buffer) {
  const auto frameBytes = static_cast<std::size_t>(format_.channels) * sizeof(float);
  if (frameBytes == 0) return;
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  const std::size_t frames = pending_.size() / frameBytes;
  if (frames == 0) return;
  const std::size_t whole = frames * frameBytes;
  samples_.resize(whole / sizeof(float));
  std::memcpy(samples_.data(), pending_.data(), whole);
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(whole));
  const auto channels = static_cast<std::size_t>(format_.channels);
  for (std::size_t first = 0; first < frames; first += largest_) {
    const std::size_t count = std::min(largest_, frames - first);
    const std::span<const float> view(samples_.data() + first * channels, count * channels);
    const std::span<const std::span<const float>> views(&view, 1);
    if (const auto made = NativePCMBuffer::make(format_, static_cast<std::int64_t>(count), views)) buffer(*made);
  }
}

}  // namespace VelunorAgent::Linux
