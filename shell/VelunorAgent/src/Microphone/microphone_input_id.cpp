#include "VelunorAgent/Microphone/microphone_input_id.hpp"

#include <cstdint>

#include "VelunorAgent/Microphone/control_format_scalars.hpp"

namespace VelunorAgent {

namespace {

// The scalar starting at `at`, advancing past it; nothing when the bytes
// there are not a well-formed UTF-8 sequence.
std::optional<char32_t> nextScalar(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t index) { return static_cast<std::uint8_t>(text[index]); };
  const std::uint8_t lead = byte(at);
  std::size_t length = 0;
  char32_t scalar = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    scalar = lead & 0x1Fu;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    scalar = lead & 0x0Fu;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    scalar = lead & 0x07u;
    least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() - at < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const std::uint8_t next = byte(at + i);
    if ((next & 0xC0u) != 0x80u) return std::nullopt;
    scalar = (scalar << 6) | (next & 0x3Fu);
  }
  if (scalar < least || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) return std::nullopt;
  at += length;
  return scalar;
}

}  // namespace

std::optional<MicrophoneInputID> MicrophoneInputID::checked(std::string_view text) {
  if (text.empty() || text.size() > maximumBytes) return std::nullopt;
  for (std::size_t at = 0; at < text.size();) {
    const auto scalar = nextScalar(text, at);
    if (!scalar || isControlOrFormat(*scalar)) return std::nullopt;
  }
  return MicrophoneInputID(std::string(text));
}

}  // namespace VelunorAgent
