#include "VelunorShellSupport/capture_bytes.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace VelunorShellSupport::CaptureBytes {

std::vector<std::uint8_t> littleEndian(std::span<const std::span<const float>> views) {
  std::vector<std::uint8_t> bytes;
  if (views.empty()) return bytes;
  std::size_t samples = 0;
  for (const auto& view : views)
    if (view.data() != nullptr) samples += view.size();
  bytes.resize(samples * 4);
  std::uint8_t* out = bytes.data();
  for (const auto& view : views) {
    if (view.data() == nullptr) continue;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(out, view.data(), view.size() * 4);
      out += view.size() * 4;
      continue;
    }
    for (const float sample : view) {
      const auto bits = std::bit_cast<std::uint32_t>(sample);
      out[0] = static_cast<std::uint8_t>(bits & 0xFFu);
      out[1] = static_cast<std::uint8_t>((bits >> 8) & 0xFFu);
      out[2] = static_cast<std::uint8_t>((bits >> 16) & 0xFFu);
      out[3] = static_cast<std::uint8_t>((bits >> 24) & 0xFFu);
      out += 4;
    }
  }
  return bytes;
}

}  // namespace VelunorShellSupport::CaptureBytes
