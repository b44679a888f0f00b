#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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

}  // namespace velunor::service::bench
