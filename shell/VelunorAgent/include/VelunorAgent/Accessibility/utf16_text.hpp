#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace VelunorAgent {

// The UTF-16 length of a UTF-8 text: the offsets of the field's text.
std::int64_t utf16Length(std::string_view utf8) noexcept;

// Every high surrogate directly followed by a low one, and no low one alone.
bool isWellFormedUtf16(std::span<const char16_t> units) noexcept;

// The text as UTF-8, each lone surrogate replaced by U+FFFD.
std::string utf8Repairing(std::u16string_view units);

}  // namespace VelunorAgent
