#pragma once

#include <string>

namespace velunor::protocol {

// How the audio stream is being cut into frames.
struct ChunkingState {
  bool final_chunk = false;

  // ChunkingState { final_chunk: true }
  std::string debug() const {
    return std::string("ChunkingState { final_chunk: ") + (final_chunk ? "true" : "false") + " }";
  }

  friend bool operator==(const ChunkingState&, const ChunkingState&) = default;
};

}  // namespace velunor::protocol
