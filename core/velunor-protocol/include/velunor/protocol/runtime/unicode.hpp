#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The Unicode services of the root locale that the rules and the screens
// call directly; never the default locale.
namespace velunor::protocol::runtime::unicode {

// Full case mappings of UTF-16 units.
std::u16string lower_case(std::u16string_view units);
std::u16string upper_case(std::u16string_view units);
// The same on UTF-8 text.
std::string lower_case(std::string_view text);

// The general category of a code point as ICU numbers it (UCharCategory).
std::int8_t general_category(char32_t c) noexcept;
bool is_control(char32_t c) noexcept;                      // Cc
bool is_format(char32_t c) noexcept;                       // Cf
bool is_line_or_paragraph_separator(char32_t c) noexcept;  // Zl, Zp

// Calls `visit` with each code point of well-formed UTF-8 text and stops at
// the first call that returns true; returns whether one did.
template <class F>
bool any_code_point(std::string_view text, F&& visit);

char32_t next_code_point(std::string_view text, std::size_t& offset) noexcept;

template <class F>
bool any_code_point(std::string_view text, F&& visit) {
  std::size_t offset = 0;
  while (offset < text.size()) {
    if (visit(next_code_point(text, offset))) return true;
  }
  return false;
}

}  // namespace velunor::protocol::runtime::unicode
