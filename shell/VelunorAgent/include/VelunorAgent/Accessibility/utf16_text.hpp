#pragma once

#include <cstdint>
#include <optional>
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

// Offsets into one text both ways between UTF-16 code units (what the agent
// counts) and characters, that is Unicode scalar values (what a desktop
// whose accessibility counts characters answers). A lone surrogate is one
// unit and one character, as it stands for one U+FFFD; a combining mark is
// a character of its own. None for an offset past the end, or, from units,
// one that falls between the two halves of a pair.
std::optional<std::int64_t> characterOffset(std::u16string_view units, std::int64_t utf16Offset) noexcept;
std::optional<std::int64_t> utf16Offset(std::u16string_view units, std::int64_t characterOffset) noexcept;
// The number of characters of the text.
std::int64_t characterLength(std::u16string_view units) noexcept;

}  // namespace VelunorAgent
