#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text measures on UTF-8 text, as the client's features use them. Bytes that
// are not well-formed UTF-8 count as U+FFFD, one per maximal ill-formed
// subsequence; nothing here fails.
namespace velunor::protocol::text {

// Number of Unicode scalar values.
std::size_t scalar_count(std::string_view text) noexcept;

// Number of UTF-16 code units the text takes (scalars above U+FFFF count two).
std::size_t utf16_length(std::string_view text) noexcept;

// Number of extended grapheme clusters (Unicode Standard Annex 29).
std::size_t grapheme_count(std::string_view text);

// The byte offsets at which the grapheme clusters of the text end, in order:
// the last is the text's size; none for the empty text.
std::vector<std::size_t> grapheme_ends(std::string_view text);

// The longest prefix made of at most count whole grapheme clusters.
std::string_view grapheme_prefix(std::string_view text, std::size_t count);

// At most max_scalars scalars of the text, cut only between grapheme
// clusters: the head, or the tail when keep_end is set. The whole text when
// it fits; empty for a maximum of 0 or when the first cluster alone is too
// long.
std::string_view truncate(std::string_view text, std::size_t max_scalars, bool keep_end);

// True when no character has general category Cc (control) or Cf (format).
bool has_no_controls(std::string_view text) noexcept;

// True for general categories Lu, Ll, Lt, Lm, Lo, Nd, Nl and No.
bool is_letter_or_number(char32_t c) noexcept;

// The text without leading and trailing ECMAScript white space and line
// terminators (the set of code_units::trim).
std::string trimmed(std::string_view text);

// The phrase normal form of code_units::normalize, on text.
std::string normalize_phrase(std::string_view text);

// SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// Milliseconds since the epoch of a canonical UTC instant, as
// code_units::instant gives them, or none.
std::optional<double> instant(std::string_view text) noexcept;

}  // namespace velunor::protocol::text
