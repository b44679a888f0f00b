#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace VelunorAgent {

// The UTF-16 length of a UTF-8 text: the offsets of the field's text.
std::int64_t utf16Length(std::string_view utf8) noexcept;

// The UTF-16 code units of a UTF-8 text, each ill-formed sequence replaced
// by U+FFFD.
std::u16string utf16Repairing(std::string_view utf8);

// Every high surrogate directly followed by a low one, and no low one alone.
bool isWellFormedUtf16(std::span<const char16_t> units) noexcept;

// The text as UTF-8, each lone surrogate replaced by U+FFFD.
std::string utf8Repairing(std::u16string_view units);

}  // namespace VelunorAgent
