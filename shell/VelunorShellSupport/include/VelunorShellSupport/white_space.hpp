#pragma once

#include <string_view>

// Unicode White_Space and the space separators (general category Zs) for
// the shell's trims, without a character database: their code points
// change seldom and are few.
namespace VelunorShellSupport {

// Whether the scalar has the Unicode White_Space property.
bool isWhiteSpace(char32_t scalar) noexcept;

// The UTF-8 text without the White_Space scalars at either end. A byte that
// does not begin a well-formed UTF-8 sequence counts as text, never as space.
std::string_view trimmingWhiteSpace(std::string_view text) noexcept;

// Whether the scalar is a space separator (general category Zs).
bool isSpaceSeparator(char32_t scalar) noexcept;

// The UTF-8 text without the space separators and tabs at either end; line
// breaks stay. Malformed bytes count as text.
std::string_view trimmingSpacesAndTabs(std::string_view text) noexcept;

}  // namespace VelunorShellSupport
