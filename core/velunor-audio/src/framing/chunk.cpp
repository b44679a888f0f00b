#include "velunor/audio/framing/chunk.hpp"

#include <fmt/format.h>

namespace velunor::audio::framing {

std::string debug_form(const AudioChunk& chunk) {
  return fmt::format("AudioChunk {{ sequence: {}, bytes: {}, final: {} }}", chunk.sequence, chunk.bytes.size(),
                     chunk.final);
}

}  // namespace velunor::audio::framing
