#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "velunor/audio/framing/block_framer.hpp"
#include "velunor/audio/framing/chunk_batcher.hpp"

namespace velunor::session::keyboard {

// One attempt's pushed audio: bytes paired into little-endian 16-bit
// samples, cut into 640-byte blocks and gathered into 3200-byte chunks,
// with a cap on the bytes one attempt accepts. A byte whose pair has not
// come yet waits for the next push; one still waiting at the finish is
// dropped.
class KeyboardAudio {
 public:
  explicit KeyboardAudio(std::uint64_t byte_cap);

  // Consumes the bytes up to the cap and appends each chunk they complete,
  // in order. Nothing once finished.
  void push(std::span<const std::uint8_t> bytes, std::vector<std::vector<std::uint8_t>>& chunks);
  // Ends the audio: the final, shorter chunk of what the framer and the
  // batcher still hold, if any. Nothing on a second call.
  void finish(std::vector<std::vector<std::uint8_t>>& chunks);

  // The paired bytes accepted so far.
  std::uint64_t byte_count() const noexcept { return byte_count_; }
  std::uint64_t byte_cap() const noexcept { return byte_cap_; }
  bool finished() const noexcept { return finished_; }

 private:
  audio::framing::AudioBlockFramer framer_;
  audio::framing::AudioChunkBatcher batcher_;
  std::uint64_t byte_count_ = 0;
  std::uint64_t byte_cap_;
  bool has_pending_ = false;
  std::uint8_t pending_ = 0;
  bool finished_ = false;
};

}  // namespace velunor::session::keyboard
