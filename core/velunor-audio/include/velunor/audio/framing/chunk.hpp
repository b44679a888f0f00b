#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velunor::audio::framing {

// 100 ms of 16000 Hz mono signed 16-bit little-endian audio (3200 bytes), or
// on the last chunk of a capture whatever remained (2 to 3198 bytes).
struct AudioChunk {
  std::vector<std::uint8_t> bytes;
  std::uint64_t sequence = 0;  // 0 for a capture's first chunk
  bool final = false;          // only on the chunk made when the capture ends

  friend bool operator==(const AudioChunk&, const AudioChunk&) = default;
};

// "AudioChunk { sequence: 1, bytes: 2, final: true }": the length, never the audio.
std::string debug_form(const AudioChunk& chunk);

}  // namespace velunor::audio::framing
