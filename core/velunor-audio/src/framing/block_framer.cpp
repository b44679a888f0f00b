#include "velunor/audio/framing/block_framer.hpp"

#include <algorithm>
#include <utility>

namespace velunor::audio::framing {

AudioBlockFramer::AudioBlockFramer() { pending_.reserve(kBlockBytes); }

std::optional<AudioBlock> AudioBlockFramer::push(std::int16_t sample) {
  const auto bits = static_cast<std::uint16_t>(sample);
  pending_.push_back(static_cast<std::uint8_t>(bits & 0xFF));
  pending_.push_back(static_cast<std::uint8_t>(bits >> 8));
  if (pending_.size() < kBlockBytes) {
    return std::nullopt;
  }
  AudioBlock block = std::exchange(pending_, {});
  pending_.reserve(kBlockBytes);
  return block;
}

void AudioBlockFramer::push_samples(std::span<const std::uint8_t> pairs, std::vector<AudioBlock>& blocks) {
  while (!pairs.empty()) {
    const std::size_t taken = std::min(kBlockBytes - pending_.size(), pairs.size());
    pending_.insert(pending_.end(), pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(taken));
    pairs = pairs.subspan(taken);
    if (pending_.size() < kBlockBytes) return;
    blocks.push_back(std::exchange(pending_, {}));
    pending_.reserve(kBlockBytes);
  }
}

std::optional<AudioBlock> AudioBlockFramer::flush() {
  if (pending_.empty()) {
    return std::nullopt;
  }
  return std::exchange(pending_, {});
}

}  // namespace velunor::audio::framing
