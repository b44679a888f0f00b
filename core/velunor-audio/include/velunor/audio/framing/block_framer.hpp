#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velunor::audio::framing {

// 20 ms of 16000 Hz mono 16-bit audio.
inline constexpr std::size_t kBlockBytes = 640;

using AudioBlock = std::vector<std::uint8_t>;

// Cuts a stream of 16-bit samples into little-endian 640-byte blocks.
class AudioBlockFramer {
 public:
  AudioBlockFramer();

  // The block this sample completes, if any.
  std::optional<AudioBlock> push(std::int16_t sample);
  // Whole samples as little-endian byte pairs (an even count), as push takes
  // them one by one: appends each block they complete, in order.
  void push_samples(std::span<const std::uint8_t> pairs, std::vector<AudioBlock>& blocks);
  // The pending bytes as one partial block, if there are any.
  std::optional<AudioBlock> flush();

 private:
  AudioBlock pending_;
};

}  // namespace velunor::audio::framing
