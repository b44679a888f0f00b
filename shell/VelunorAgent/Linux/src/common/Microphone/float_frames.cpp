#include "common/Microphone/float_frames.hpp"

#include <algorithm>
#include <cstring>

namespace VelunorAgent::Linux {

void FloatFrames::reset(std::size_t channels, std::size_t largest) {
  channels_ = channels;
  largest_ = largest > 0 ? largest : 1;
  pending_.clear();
}

void FloatFrames::append(std::span<const std::byte> bytes, const Stretch& stretch) {
  const auto frameBytes = channels_ * sizeof(float);
  if (frameBytes == 0) return;
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  const std::size_t frames = pending_.size() / frameBytes;
  if (frames == 0) return;
  const std::size_t whole = frames * frameBytes;
  samples_.resize(whole / sizeof(float));
  std::memcpy(samples_.data(), pending_.data(), whole);
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(whole));
  for (std::size_t first = 0; first < frames; first += largest_) {
    const std::size_t count = std::min(largest_, frames - first);
    stretch({static_cast<std::int64_t>(count),
             std::span<const float>(samples_.data() + first * channels_, count * channels_), std::nullopt});
  }
}

}  // namespace VelunorAgent::Linux
