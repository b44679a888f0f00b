#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// How the three context texts are cut so that no grapheme cluster is split
// and the protocol's context limits hold: the building blocks of the
// context reading.
namespace velunor::session::target::budget {

// The protocol's limit on the JSON-escaped size of the three texts.
inline constexpr std::int64_t max_escaped_bytes = 61440;

// How a text is measured against a budget: its UTF-8 bytes, or the bytes it
// takes JSON-escaped (quotation mark, reverse solidus, U+0008, U+0009,
// U+000A, U+000C and U+000D take 2, every other control character 6).
enum class Cost : std::uint8_t { utf8, escaped };

std::int64_t cost(std::string_view text, Cost mode) noexcept;

// At most 8000 scalars, 12000 UTF-8 bytes and 61440 escaped bytes.
bool fits_selection_limits(std::string_view selected) noexcept;

// The text whole when its cost is within the budget; otherwise the whole
// clusters from its end (keep_end) or its start that fit together.
std::string fit(std::string_view text, Cost mode, std::int64_t budget, bool keep_end);

struct Shared {
  std::string before;
  std::string after;
  friend bool operator==(const Shared&, const Shared&) = default;
};

// The budget shared between the text before and the text after: unchanged
// when both fit; else a text within its half keeps it and the other gets
// the rest; else the text before gets the larger half of an odd budget.
Shared share(std::string before, std::string after, Cost mode, std::int64_t budget);

// The text before an anchor, from the window's units that end there: unless
// the window starts the document, everything up to the first safe cluster
// boundary after its first scalar is dropped; then at most the last 1000
// scalars in whole clusters. None when what is kept holds an unpaired
// surrogate.
std::optional<std::string> cut_before(std::u16string_view units, bool at_document_start);

// The text after an anchor, from the window's units that start there:
// unless the window ends the document, its last cluster goes (and one more
// when the units end inside a surrogate pair); then at most the first 1000
// scalars in whole clusters. None when what is kept holds an unpaired
// surrogate.
std::optional<std::string> cut_after(std::u16string_view units, bool at_document_end);

}  // namespace velunor::session::target::budget
