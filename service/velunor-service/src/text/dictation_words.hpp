#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velunor::service::text {

// One piece of a dictation on its way to text: a word as it was heard (with
// any punctuation a formatting recogniser attached to it), a punctuation mark
// said as a command, or a line break.
struct Piece {
  enum class Kind : std::uint8_t { word, mark, line_break };
  Kind kind = Kind::word;
  // The word with its attached punctuation; the mark; "\n" or "\n\n".
  std::string text;
  // A word folded to lower case without its attached punctuation, the form
  // phrases and commands are matched on; empty for anything else.
  std::string key;
  // Written exactly as it is: a snippet's expansion, a dictionary spelling,
  // a number written in digits.
  bool kept = false;
};

// A word heard as it was: a word, and no snippet's or spelling's.
inline bool plain_word(const Piece& piece) {
  return piece.kind == Piece::Kind::word && !piece.kept && !piece.key.empty();
}

// Whether a word is one of a list.
template <std::size_t N>
bool among(const std::array<std::string_view, N>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

inline constexpr auto kDays =
    std::to_array<std::string_view>({"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"});

// The words of a recogniser's text, split at white space.
std::vector<Piece> pieces_of(std::string_view heard);

// A word piece whose text is given: its key follows from it.
Piece word_piece(std::string text, bool kept);

// The punctuation attached before and after a word ("(", "\"", and ",", ".",
// "?", ...), and the word between them.
std::string_view leading_punctuation(std::string_view word);
std::string_view trailing_punctuation(std::string_view word);
std::string_view bare_word(std::string_view word);

// The text in lower case (full case mapping of the root locale).
std::string folded(std::string_view text);

// The text with its first letter in upper or lower case; the rest as it is.
std::string with_first_letter_upper(std::string_view text);
std::string with_first_letter_lower(std::string_view text);

// Whether a written word ends a sentence: it ends in ".", "?" or "!", maybe
// inside closing quotes or brackets, and is no abbreviation that is mostly
// followed by more of the same sentence ("e.g.", "p.m.").
bool ends_sentence(std::string_view word);

// The pieces as text: one space between words and after a mark, none before
// a mark or around a line break.
std::string written(const std::vector<Piece>& pieces);

}  // namespace velunor::service::text
