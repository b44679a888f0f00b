#pragma once

namespace velunor::protocol::text::detail {

// ECMAScript WhiteSpace and LineTerminator together: the one set that every
// trim, collapse and "\s" uses. U+0085 and U+180E are deliberately absent.
// All members lie in the Basic Multilingual Plane, so a UTF-16 unit can be
// tested alone.
constexpr bool is_white_space(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

}  // namespace velunor::protocol::text::detail
