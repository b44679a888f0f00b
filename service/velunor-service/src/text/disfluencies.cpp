#include "text/disfluencies.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace velunor::service::text {
namespace {

constexpr auto kFillers = std::to_array<std::string_view>({"um", "umm", "uh", "uhh", "uhm", "er", "erm"});
// Words said twice on purpose.
constexpr auto kDoubled = std::to_array<std::string_view>({"that", "had", "bye", "ha", "so", "knock", "tut", "no"});
constexpr auto kNumberWords = std::to_array<std::string_view>(
    {"zero",    "oh",      "one",       "two",      "three",    "four",    "five",     "six",
     "seven",   "eight",   "nine",      "ten",      "eleven",   "twelve",  "thirteen", "fourteen",
     "fifteen", "sixteen", "seventeen", "eighteen", "nineteen", "twenty",  "thirty",   "forty",
     "fifty",   "sixty",   "seventy",   "eighty",   "ninety",   "hundred", "thousand", "million"});

bool sentence_mark(char c) { return c == '.' || c == '?' || c == '!'; }

bool numeric(std::string_view key) {
  return among(kNumberWords, key) || key.find_first_of("0123456789") != std::string_view::npos;
}

// The words from a position said again right after them: the length of
// the phrase said twice, or 0. Nothing but a comma comes between the two.
std::size_t repeated_at(const std::vector<Piece>& pieces, std::size_t at) {
  for (std::size_t length = 3; length >= 1; --length) {
    if (at + 2 * length > pieces.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < length && same; ++i) {
      const auto& first = pieces[at + i];
      const auto& again = pieces[at + length + i];
      same = plain_word(first) && plain_word(again) && first.key == again.key;
      const auto trail = trailing_punctuation(first.text);
      if (same && !trail.empty() && !(i + 1 == length && trail == ",")) same = false;
    }
    if (!same) continue;
    if (length == 1 && (among(kDoubled, pieces[at].key) || numeric(pieces[at].key))) continue;
    if (numeric(pieces[at].key)) continue;
    return length;
  }
  return 0;
}

bool false_start(const std::vector<Piece>& pieces, std::size_t at) {
  const auto& piece = pieces[at];
  if (!plain_word(piece) || at + 1 >= pieces.size() || pieces[at + 1].kind != Piece::Kind::word) return false;
  const std::string_view text = piece.text;
  return (text.ends_with('-') && text.size() > 1) || text.ends_with("\u2014");
}

}  // namespace

void remove_disfluencies(std::vector<Piece>& pieces) {
  std::vector<Piece> out;
  out.reserve(pieces.size());
  for (std::size_t at = 0; at < pieces.size(); ++at) {
    const auto& piece = pieces[at];
    if (plain_word(piece) && among(kFillers, piece.key)) {
      // The end of a sentence the filler carried stays.
      const auto trail = trailing_punctuation(piece.text);
      const bool ends = std::any_of(trail.begin(), trail.end(), sentence_mark);
      if (ends && !out.empty() && out.back().kind == Piece::Kind::word &&
          trailing_punctuation(out.back().text).empty()) {
        out.back().text += std::string(1, *std::find_if(trail.begin(), trail.end(), sentence_mark));
      }
      continue;
    }
    if (false_start(pieces, at)) continue;
    out.push_back(piece);
  }
  // Repeats once the fillers and false starts are out: "I was- I went" is
  // "I went".
  pieces.clear();
  for (std::size_t at = 0; at < out.size(); ++at) {
    // The first saying goes; the second, with what the recogniser put
    // around it, stays.
    if (const auto length = repeated_at(out, at); length > 0) {
      at += length - 1;
      continue;
    }
    pieces.push_back(std::move(out[at]));
  }
}

}  // namespace velunor::service::text
