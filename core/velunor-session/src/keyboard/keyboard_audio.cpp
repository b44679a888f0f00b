#include "velunor/session/keyboard/keyboard_audio.hpp"

#include <optional>
#include <utility>

namespace velunor::session::keyboard {

KeyboardAudio::KeyboardAudio(std::uint64_t byte_cap) : byte_cap_(byte_cap) {}

void KeyboardAudio::push(std::span<const std::uint8_t> bytes, std::vector<std::vector<std::uint8_t>>& chunks) {
  if (finished_) return;
  for (const auto byte : bytes) {
    if (byte_count_ >= byte_cap_) return;
    if (!has_pending_) {
      pending_ = byte;
      has_pending_ = true;
      continue;
    }
    has_pending_ = false;
    byte_count_ += 2;
    const auto sample = static_cast<std::int16_t>(static_cast<std::uint16_t>(pending_) |
                                                  static_cast<std::uint16_t>(static_cast<std::uint16_t>(byte) << 8));
    if (auto block = framer_.push(sample)) {
      if (auto chunk = batcher_.add(std::move(*block))) chunks.push_back(std::move(chunk->bytes));
    }
  }
}

void KeyboardAudio::finish(std::vector<std::vector<std::uint8_t>>& chunks) {
  if (finished_) return;
  finished_ = true;
  has_pending_ = false;
  if (auto chunk = batcher_.finish(framer_.flush())) chunks.push_back(std::move(chunk->bytes));
}

}  // namespace velunor::session::keyboard
