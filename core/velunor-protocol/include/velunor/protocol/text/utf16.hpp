#pragma once

#include <string>
#include <string_view>

namespace velunor::protocol::text {

// UTF-16 code units of a UTF-8 text. Bytes that are not well-formed UTF-8
// become U+FFFD, one per maximal ill-formed subsequence.
std::u16string utf16_from_utf8(std::string_view utf8);

// UTF-8 text of UTF-16 code units. A well-formed surrogate pair becomes one
// character; every unpaired surrogate becomes U+FFFD. Never fails.
std::string utf8_from_utf16(std::u16string_view units);

// Whether the bytes are well-formed UTF-8: shortest forms only, no
// surrogates, nothing above U+10FFFF.
bool is_well_formed_utf8(std::string_view bytes) noexcept;

// True unless the units hold a high surrogate not followed at once by a low
// surrogate, or a low surrogate that is not the second half of such a pair.
bool is_well_formed_utf16(std::u16string_view units) noexcept;

}  // namespace velunor::protocol::text
