#include "text/sentence_case.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace velunor::service::text {
namespace {

constexpr auto kPlainMonths = std::to_array<std::string_view>(
    {"january", "february", "april", "june", "july", "august", "september", "october", "november", "december"});
constexpr auto kMonthCues = std::to_array<std::string_view>(
    {"in", "of", "since", "until", "till", "last", "next", "early", "late", "mid", "during", "from", "through", "by"});

// Words that open a sentence often and are never names: written in lower
// case when a formatting recogniser capitalised them at the start of a
// dictation that lands inside a sentence.
constexpr auto kCommon = std::to_array<std::string_view>({
    "a",     "about", "after", "again",   "all",    "also",   "although", "an",     "and",   "any",  "are",
    "as",    "at",    "be",    "because", "been",   "before", "both",     "but",    "by",    "call", "can",
    "could", "did",   "do",    "does",    "each",   "either", "even",     "every",  "for",   "from", "get",
    "give",  "go",    "had",   "has",     "have",   "he",     "her",      "here",   "his",   "how",  "if",
    "in",    "is",    "it",    "it's",    "its",    "just",   "let",      "let's",  "like",  "make", "maybe",
    "me",    "more",  "most",  "much",    "my",     "no",     "not",      "now",    "of",    "on",   "once",
    "one",   "only",  "or",    "our",     "please", "send",   "she",      "should", "since", "so",   "some",
    "still", "tell",  "than",  "thank",   "thanks", "that",   "that's",   "the",    "their", "then", "there",
    "these", "they",  "this",  "those",   "to",     "too",    "two",      "until",  "up",    "very", "was",
    "we",    "we'll", "were",  "what",    "when",   "where",  "which",    "while",  "who",   "why",  "will",
    "with",  "would", "yes",   "yet",     "you",    "you're", "your",     "meet",   "see",   "take",
});

// Words that open a greeting: the word after them is a name ("Hi Mark",
// "Dear Sam"), unless it is one of the words that greet no one by name.
constexpr auto kGreetings = std::to_array<std::string_view>({"hi", "hello", "hey", "dear"});
constexpr auto kNoName =
    std::to_array<std::string_view>({"all", "again", "and", "both", "everybody", "everyone", "folks", "friends", "guys",
                                     "my", "our", "the", "team", "there", "to", "world", "you", "y'all"});

// What "happy" wishes that is written in lower case, where a recogniser
// writes it as a title ("Happy Birthday"); holidays keep their capitals
// ("Happy New Year").
constexpr auto kWished = std::to_array<std::string_view>({"birthday", "anniversary", "retirement"});

bool is_i(std::string_view key) { return key == "i" || key.starts_with("i'"); }

}  // namespace

bool never_a_name(std::string_view key) { return among(kCommon, key); }

void apply_sentence_case(std::vector<Piece>& pieces, bool starts_sentence, bool formatted) {
  bool start = starts_sentence;
  bool first = true;
  // The word before opened a sentence with a greeting.
  bool greeted = false;
  // The word before is a mark said as a command that goes on with the
  // sentence (",", ";", ":").
  bool joined = false;
  for (std::size_t at = 0; at < pieces.size(); ++at) {
    auto& piece = pieces[at];
    if (piece.kind == Piece::Kind::mark) {
      start = piece.text == "." || piece.text == "?" || piece.text == "!";
      joined = !start;
      greeted = false;
      continue;
    }
    const bool after_joining_mark = std::exchange(joined, false);
    if (piece.kind == Piece::Kind::line_break) {
      start = true;
      greeted = false;
      continue;
    }
    // A common word after a greeting starts what is said to the one
    // greeted ("Hi, can you call me back"), and names no one.
    const bool spoken_to = greeted && among(kCommon, piece.key) && !among(kNoName, piece.key);
    if (spoken_to && at > 0 && pieces[at - 1].kind == Piece::Kind::word && !pieces[at - 1].kept) {
      pieces[at - 1].text += ',';
      if (formatted && !piece.kept) piece.text = with_first_letter_lower(piece.text);
    }
    const bool named = greeted && !spoken_to && !among(kNoName, piece.key);
    greeted = start && among(kGreetings, piece.key) && trailing_punctuation(piece.text).empty();
    if (named && !piece.kept && !piece.key.empty()) {
      piece.text = with_first_letter_upper(piece.text);
    } else if (!piece.kept && !piece.key.empty()) {
      if (!formatted) {
        const auto before = at > 0 ? std::string_view(pieces[at - 1].key) : std::string_view();
        const bool month = among(kPlainMonths, piece.key) ||
                           ((piece.key == "may" || piece.key == "march") && among(kMonthCues, before));
        if (start || is_i(piece.key) || among(kDays, piece.key) || month) {
          piece.text = with_first_letter_upper(piece.text);
        }
      } else if (start) {
        piece.text = with_first_letter_upper(piece.text);
      } else if (at > 0 && pieces[at - 1].key == "happy" && trailing_punctuation(pieces[at - 1].text).empty() &&
                 among(kWished, piece.key)) {
        // A wish is no title: "Happy birthday".
        piece.text = with_first_letter_lower(piece.text);
      } else if ((first || after_joining_mark) && among(kCommon, piece.key)) {
        // A capital the recogniser gave where it heard a sentence end that
        // the spoken mark took back ("the afternoon. Comma. So call me").
        piece.text = with_first_letter_lower(piece.text);
      }
    }
    first = false;
    start = ends_sentence(piece.text);
  }
}

void drop_recognised_punctuation(std::vector<Piece>& pieces) {
  // The recogniser's capital at the start of a sentence is one it added.
  bool start = true;
  for (auto& piece : pieces) {
    if (piece.kind != Piece::Kind::word || piece.kept || piece.key.empty()) {
      start = piece.kind == Piece::Kind::line_break || (piece.kind == Piece::Kind::mark && piece.text != ",");
      continue;
    }
    const auto lead = leading_punctuation(piece.text);
    auto bare = std::string(bare_word(piece.text));
    const auto trail = trailing_punctuation(piece.text);
    std::string kept_marks;
    for (const char c : trail) {
      const bool mark =
          c == ',' || c == ';' || c == ':' || c == '?' || c == '!' || (c == '.' && bare.find('.') == std::string::npos);
      if (!mark) kept_marks += c;
    }
    const bool titled = with_first_letter_lower(bare) == piece.key;
    if (among(kCommon, piece.key) || (start && titled && !is_i(piece.key))) bare = with_first_letter_lower(bare);
    start = ends_sentence(piece.text);
    piece.text = std::string(lead) + bare + kept_marks;
  }
}

}  // namespace velunor::service::text
