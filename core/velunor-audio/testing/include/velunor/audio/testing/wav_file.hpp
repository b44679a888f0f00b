#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

// A recorded sample for the programs whose microphone plays one: a 16-bit
// PCM WAV file read as interleaved samples in [-1, 1).
namespace velunor::audio::testing {

struct WavSamples {
  std::uint32_t channels = 0;
  std::uint32_t rate = 0;
  std::vector<float> interleaved;
};

// None when the file is missing or no 16-bit PCM WAV file.
inline std::optional<WavSamples> read_wav(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto u16 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
  };
  const auto u32 = [&](std::size_t at) { return u16(at) | (u16(at + 2) << 16); };
  if (bytes.size() < 12 || std::string(bytes.data(), 4) != "RIFF" || std::string(bytes.data() + 8, 4) != "WAVE") {
    return std::nullopt;
  }
  WavSamples wav;
  std::uint32_t bits = 0;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id(bytes.data() + at, 4);
    const std::size_t size = std::min<std::size_t>(u32(at + 4), bytes.size() - at - 8);
    if (id == "fmt " && size >= 16) {
      if (u16(at + 8) != 1) return std::nullopt;
      wav.channels = u16(at + 10);
      wav.rate = u32(at + 12);
      bits = u16(at + 22);
    } else if (id == "data") {
      for (std::size_t i = 0; i + 1 < size; i += 2) {
        wav.interleaved.push_back(static_cast<float>(static_cast<std::int16_t>(u16(at + 8 + i))) / 32768.0F);
      }
    }
    at += 8 + size + (size % 2);
  }
  if (wav.channels == 0 || wav.rate == 0 || bits != 16 || wav.interleaved.empty()) return std::nullopt;
  return wav;
}

}  // namespace velunor::audio::testing
