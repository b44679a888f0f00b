#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velunor::protocol::text {

// One UTF-8 sequence read from the start of a byte range.
struct Utf8Sequence {
  char32_t code_point = 0;
  // Bytes consumed: the whole sequence when valid, else the maximal
  // ill-formed subsequence (at least one byte; the byte that broke the
  // sequence is not included).
  std::size_t length = 0;
  bool valid = false;
};

// Reads the well-formed UTF-8 sequence (Unicode Table 3-7: shortest forms
// only, no surrogates, nothing above U+10FFFF) at bytes[0], with `size` >= 1
// bytes available.
inline Utf8Sequence decode_utf8_sequence(const std::uint8_t* bytes, std::size_t size) noexcept {
  const std::uint8_t b0 = bytes[0];
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t need;
  char32_t c;
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    c = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    c = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {0, 1, false};
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (k >= size) return {0, k, false};
    const std::uint8_t b = bytes[k];
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return {0, k, false};
    c = (c << 6) | (b & 0x3F);
  }
  return {c, need + 1, true};
}

// Appends a code point as one or two UTF-16 units.
inline void append_utf16(std::u16string& out, char32_t c) {
  if (c >= 0x10000) {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(c));
  }
}

}  // namespace velunor::protocol::text
