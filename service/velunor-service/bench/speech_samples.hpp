#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace velunor::service::bench {

// The 16-bit samples of a WAV file's data chunk (empty when it has none).
inline std::vector<std::int16_t> wav_samples(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> samples;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    std::uint32_t size = 0;
    for (int i = 3; i >= 0; --i)
      size = size << 8 | static_cast<unsigned char>(bytes[at + 4 + static_cast<std::size_t>(i)]);
    if (std::string_view(&bytes[at], 4) == "data") {
      const auto count = std::min<std::size_t>(size, bytes.size() - at - 8) / 2;
      samples.resize(count);
      std::memcpy(samples.data(), &bytes[at + 8], count * 2);
      return samples;
    }
    at += 8 + size + (size & 1);
  }
  return samples;
}

// A sentence of the commands' dictations joined from its pieces (cut
// before each command and spoken on their own, `pieces`/<voice>/<m>.wav,
// how many each sentence has in pieces.index beside): with `paused`, 250
// to 400 ms of silence before each command, its own length each time, as a
// person who dictates pauses; otherwise 30 ms, the words run together.
inline std::vector<std::int16_t> joined_pieces(const std::filesystem::path& pieces, const std::string& voice,
                                               std::size_t sentence, bool paused) {
  std::ifstream index(pieces.parent_path() / "pieces.index");
  std::size_t first = 1, count = 0;
  for (std::size_t n = 1; n <= sentence && index >> count; ++n)
    if (n < sentence) first += count;
  std::vector<std::int16_t> joined;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) {
      const auto pause_ms = paused ? 250 + (sentence * 37 + i * 59) % 151 : 30;
      joined.resize(joined.size() + pause_ms * 16, 0);
    }
    const auto piece = wav_samples(pieces / voice / (std::to_string(first + i) + ".wav"));
    joined.insert(joined.end(), piece.begin(), piece.end());
  }
  return joined;
}

}  // namespace velunor::service::bench
