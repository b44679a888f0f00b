#include "velunor/audio/framing/chunk_batcher.hpp"

#include <utility>

#include "velunor/audio/broken_invariant.hpp"

namespace velunor::audio::framing {

AudioChunkBatcher::AudioChunkBatcher() { buffer_.reserve(kChunkBytes); }

std::optional<AudioChunk> AudioChunkBatcher::add(AudioBlock block) {
  if (ended_ || block.size() != kBlockBytes) {
    broken_invariant("a partial block, or a block after the end");
  }
  buffer_.insert(buffer_.end(), block.begin(), block.end());
  if (++blocks_ < kBlocksPerChunk) {
    return std::nullopt;
  }
  return take(false);
}

std::optional<AudioChunk> AudioChunkBatcher::finish(std::optional<AudioBlock> partial) {
  if (ended_) {
    broken_invariant("a second end");
  }
  if (partial && (partial->empty() || partial->size() >= kBlockBytes)) {
    broken_invariant("a whole or empty block as the partial one");
  }
  ended_ = true;
  if (partial) {
    buffer_.insert(buffer_.end(), partial->begin(), partial->end());
  }
  if (buffer_.empty()) {
    return std::nullopt;
  }
  return take(true);
}

AudioChunk AudioChunkBatcher::take(bool final) {
  AudioChunk chunk{std::exchange(buffer_, {}), sequence_++, final};
  if (!final) {
    buffer_.reserve(kChunkBytes);
  }
  blocks_ = 0;
  return chunk;
}

}  // namespace velunor::audio::framing
