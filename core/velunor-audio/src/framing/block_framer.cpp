#include "velunor/audio/framing/block_framer.hpp"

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

std::optional<AudioBlock> AudioBlockFramer::flush() {
  if (pending_.empty()) {
    return std::nullopt;
  }
  return std::exchange(pending_, {});
}

}  // namespace velunor::audio::framing
