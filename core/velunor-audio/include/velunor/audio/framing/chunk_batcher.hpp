#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "velunor/audio/framing/block_framer.hpp"
#include "velunor/audio/framing/chunk.hpp"

namespace velunor::audio::framing {

inline constexpr std::size_t kBlocksPerChunk = 5;
inline constexpr std::size_t kChunkBytes = kBlockBytes * kBlocksPerChunk;

// Joins five blocks into one numbered chunk.
class AudioChunkBatcher {
 public:
  AudioChunkBatcher();

  // Adds a whole block; every fifth completes a chunk. Anything but a whole
  // block, or a block after finish, is a broken invariant.
  std::optional<AudioChunk> add(AudioBlock block);
  // Ends the batch with an optional partial block (never whole or empty); the
  // rest, if any, becomes the final chunk. A second call is a broken invariant.
  std::optional<AudioChunk> finish(std::optional<AudioBlock> partial);

  // The number of the next chunk: the count of chunks made so far.
  std::uint64_t sequence() const noexcept { return sequence_; }

 private:
  AudioChunk take(bool final);

  std::vector<std::uint8_t> buffer_;
  std::size_t blocks_ = 0;
  std::uint64_t sequence_ = 0;
  bool ended_ = false;
};

}  // namespace velunor::audio::framing
