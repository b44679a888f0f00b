#pragma once

#include <optional>
#include <string>
#include <string_view>

// Whether one space must be added or removed at either end of an insertion so
// that it joins the text around the caret. Texts are UTF-8; no function here
// changes the case of a letter. The client fits a re-aimed or continued paste
// with these, and the service fits the text it plans to the field's context
// with the same rules, so the two never disagree on a space.
namespace velunor::protocol::text::spacing {

// True for scalars of scripts written without spaces between words.
bool unspaced(char32_t scalar) noexcept;

// Whether text placed after this text joins it without a space (true) or
// needs one (false); none for the empty text.
std::optional<bool> end_joins(std::string_view text);

// Whether this text, placed after a word, needs a space in front of it; none
// for the empty text.
std::optional<bool> start_sets_apart(std::string_view text);

// The text with one space added or removed at its start, given whether the
// text before the caret joins it (absent: unknown, the text is kept).
std::string fit_leading(std::string_view text, std::optional<bool> before_joins);

// The text with one space added or removed at its end, given whether the text
// after the caret needs a space before it (absent: unknown, the text is kept).
std::string fit_trailing(std::string_view text, std::optional<bool> after_sets_apart);

}  // namespace velunor::protocol::text::spacing
