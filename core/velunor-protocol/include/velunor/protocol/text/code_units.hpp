#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Text measures on UTF-16 code units (JSON strings, native text), as the rule
// engine evaluates them. Every function accepts any unit sequence, unpaired
// surrogates included, and none fails.
namespace velunor::protocol::text::code_units {

// True when the units hold no unpaired surrogate.
bool well_formed(std::u16string_view units) noexcept;

// The Unicode scalars and the UTF-8 bytes of the units' UTF-8 form, in which
// each unpaired surrogate becomes U+FFFD; measured without building it.
std::size_t scalar_count(std::u16string_view units) noexcept;
std::size_t utf8_length(std::u16string_view units) noexcept;

// The units without leading and trailing ECMAScript white space and line
// terminators (U+0009..U+000D, U+0020, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000, U+FEFF; not U+0085 nor U+180E).
std::u16string trim(std::u16string_view units);

// The phrase normal form: each run between unpaired surrogates in NFKC,
// lower-cased with the full Unicode mapping (root locale), in NFKC again;
// unpaired surrogates kept in place; every run of white space made one
// U+0020; the result trimmed.
std::u16string normalize(std::u16string_view units);

// Milliseconds since 1970-01-01T00:00:00Z of a canonical UTC instant
// ("YYYY-MM-DDTHH:MM:SSZ" or "YYYY-MM-DDTHH:MM:SS.mmmZ", a real date and time
// of the proleptic Gregorian calendar, no leap second), or none for any
// other text.
std::optional<double> instant(std::u16string_view units) noexcept;
std::optional<double> instant(std::string_view text) noexcept;

}  // namespace velunor::protocol::text::code_units
