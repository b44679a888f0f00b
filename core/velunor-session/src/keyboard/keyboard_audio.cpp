#include "velunor/session/keyboard/keyboard_audio.hpp"

#include <optional>
#include <utility>

namespace velunor::session::keyboard {

KeyboardAudio::KeyboardAudio(std::uint64_t byte_cap) : byte_cap_(byte_cap) {}

void KeyboardAudio::push(std::span<const std::uint8_t> bytes, std::vector<std::vector<std::uint8_t>>& chunks) {
  if (finished_) return;
  std::vector<audio::framing::AudioBlock> blocks;
  if (has_pending_ && !bytes.empty()) {
    // The held byte came below the cap, so the byte that completes its
    // sample is taken too.
    const std::uint8_t pair[2] = {pending_, bytes.front()};
    has_pending_ = false;
    byte_count_ += 2;
    framer_.push_samples(pair, blocks);
    bytes = bytes.subspan(1);
  }
  if (!bytes.empty() && byte_count_ < byte_cap_) {
    // A sample starts only below the cap, and then is taken whole: with an
    // odd cap the last one ends a byte beyond it.
    const std::uint64_t room = byte_cap_ - byte_count_;
    const std::uint64_t samples = room / 2 + room % 2;
    const std::uint64_t taken = bytes.size() / 2 < samples ? bytes.size() : samples * 2;
    const std::size_t whole = static_cast<std::size_t>(taken - taken % 2);
    framer_.push_samples(bytes.first(whole), blocks);
    byte_count_ += whole;
    if (taken % 2 == 1) {
      pending_ = bytes[whole];
      has_pending_ = true;
    }
  }
  for (auto& block : blocks) {
    if (auto chunk = batcher_.add(std::move(block))) chunks.push_back(std::move(chunk->bytes));
  }
}

void KeyboardAudio::finish(std::vector<std::vector<std::uint8_t>>& chunks) {
  if (finished_) return;
  finished_ = true;
  has_pending_ = false;
  if (auto chunk = batcher_.finish(framer_.flush())) chunks.push_back(std::move(chunk->bytes));
}

}  // namespace velunor::session::keyboard
