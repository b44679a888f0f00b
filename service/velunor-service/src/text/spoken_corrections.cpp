#include "text/spoken_corrections.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace velunor::service::text {
namespace {

// A correction's cue: its words, and whether it is a correction wherever
// it is said.
struct Cue {
  std::array<std::string_view, 3> words;
  std::size_t size;
  bool always;
};

constexpr auto kCues = std::to_array<Cue>({
    {{"no", "i", "mean"}, 3, true},
    {{"no", "wait"}, 2, true},
    {{"no", "sorry"}, 2, true},
    {{"i", "mean"}, 2, false},
    {{"sorry"}, 1, false},
    {{"no"}, 1, false},
});

// Words after which the cue is part of the sentence.
constexpr auto kBeforeNo = std::to_array<std::string_view>(
    {"is",   "are",    "was",     "were",   "be",        "been",       "have", "has", "had",    "said",
     "say",  "says",   "with",    "of",     "at",        "in",         "on",   "and", "or",     "but",
     "to",   "for",    "by",      "there",  "yes",       "oh",         "no",   "the", "answer", "means",
     "just", "saying", "whether", "almost", "virtually", "absolutely", "take", "took"});
constexpr auto kAfterNo = std::to_array<std::string_view>(
    {"one",   "longer",  "more",  "less",   "matter", "problem", "problems", "idea", "doubt", "way",    "thanks",
     "thank", "worries", "sense", "reason", "need",   "time",    "longer",   "big",  "deal",  "chance", "good"});
constexpr auto kBeforeSorry = std::to_array<std::string_view>(
    {"i'm", "im",  "am",   "so",    "very",   "really",  "feel", "felt",  "be",       "was",   "were", "are", "is",
     "i",   "say", "said", "we're", "you're", "they're", "he's", "she's", "terribly", "truly", "not",  "too"});
constexpr auto kBeforeMean = std::to_array<std::string_view>(
    {"what", "do", "did", "you", "that's", "it's", "if", "which", "know", "see", "don't", "didn't"});

// Words after which "scratch" is the verb.
constexpr auto kBeforeScratch = std::to_array<std::string_view>(
    {"to",  "can", "can't", "cannot", "will", "won't", "would", "could",  "should", "must", "might", "may", "i",
     "you", "we",  "they",  "he",     "she",  "it",    "don't", "didn't", "never",  "not",  "and",   "or"});
constexpr auto kMonths =
    std::to_array<std::string_view>({"january", "february", "march", "april", "may", "june", "july", "august",
                                     "september", "october", "november", "december"});
constexpr auto kNumbers = std::to_array<std::string_view>(
    {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "eleven", "twelve", "fifteen",
     "twenty", "thirty", "forty", "fifty", "hundred", "thousand"});

// Where the sentence that the words said so far end in begins.
std::size_t sentence_start(const std::vector<Piece>& said) {
  auto at = said.size();
  while (at > 0) {
    const auto& before = said[at - 1];
    if (before.kind != Piece::Kind::word || ends_sentence(before.text)) break;
    --at;
  }
  return at;
}

// Two words of one kind: a day for a day, a month for a month, a number
// for a number.
bool same_kind(std::string_view one, std::string_view other) {
  const auto number = [](std::string_view word) {
    return among(kNumbers, word) || (!word.empty() && word.find_first_not_of("0123456789:") == std::string_view::npos);
  };
  return (among(kDays, one) && among(kDays, other)) || (among(kMonths, one) && among(kMonths, other)) ||
         (number(one) && number(other));
}

// A cue heard, and how many of the pieces it takes: a recogniser may write
// a cue of several words as one hyphenated word ("No-Sorry", "no-wait").
struct HeardCue {
  const Cue* cue;
  std::size_t pieces;
};

std::optional<HeardCue> cue_at(const std::vector<Piece>& pieces, std::size_t at) {
  for (const auto& cue : kCues) {
    if (cue.size > 1 && plain_word(pieces[at])) {
      std::string joined;
      for (std::size_t i = 0; i < cue.size; ++i) joined.append(i == 0 ? "" : "-").append(cue.words[i]);
      if (pieces[at].key == joined) return HeardCue{&cue, 1};
    }
    if (at + cue.size > pieces.size()) continue;
    bool heard = true;
    for (std::size_t i = 0; i < cue.size && heard; ++i) {
      heard = plain_word(pieces[at + i]) && pieces[at + i].key == cue.words[i];
      // The words of a cue said together.
      if (heard && i + 1 < cue.size && trailing_punctuation(pieces[at + i].text) != ",") {
        heard = trailing_punctuation(pieces[at + i].text).empty();
      }
    }
    if (heard) return HeardCue{&cue, cue.size};
  }
  return std::nullopt;
}

// Where, in what was said before it, what a cue at a position corrects
// begins; none when the cue is no correction.
std::optional<std::size_t> corrected_from(const std::vector<Piece>& said, const std::vector<Piece>& pieces,
                                          std::size_t at, const HeardCue& heard) {
  const auto& cue = *heard.cue;
  const auto next = at + heard.pieces;
  const auto start = sentence_start(said);
  if (said.size() == start || next >= pieces.size() || !plain_word(pieces[next]) || !plain_word(said.back())) {
    return std::nullopt;
  }
  const auto& before = said.back().key;
  const auto& after = pieces[next].key;
  // A word the correction says again, a few words back.
  std::optional<std::size_t> again;
  for (std::size_t k = said.size(); k > start && said.size() - k < 6;) {
    --k;
    if (plain_word(said[k]) && said[k].key == after) {
      again = k;
      break;
    }
  }
  const bool set_apart = trailing_punctuation(said.back().text) == "," ||
                         trailing_punctuation(pieces[next - 1].text) == "," ||
                         trailing_punctuation(pieces[next - 1].text) == "\u2014";
  if (!cue.always && !set_apart) {
    const auto& first = cue.words[0];
    if (first == "no" && (among(kBeforeNo, before) || among(kAfterNo, after))) return std::nullopt;
    if (first == "sorry" && among(kBeforeSorry, before)) return std::nullopt;
    if (first == "i" && among(kBeforeMean, before)) return std::nullopt;
    if (!again && !same_kind(before, after)) return std::nullopt;
  }
  return again ? *again : said.size() - 1;
}

}  // namespace

void apply_spoken_corrections(std::vector<Piece>& pieces) {
  std::vector<Piece> out;
  out.reserve(pieces.size());
  for (std::size_t at = 0; at < pieces.size();) {
    // "scratch that": the sentence so far goes; but for the verb said of
    // something ("I need to scratch that itch").
    const bool verb = !out.empty() && plain_word(out.back()) && among(kBeforeScratch, out.back().key) &&
                      trailing_punctuation(out.back().text).empty();
    if (at + 1 < pieces.size() && plain_word(pieces[at]) && plain_word(pieces[at + 1]) && pieces[at].key == "scratch" &&
        pieces[at + 1].key == "that" && !verb) {
      // Said as a sentence of its own, it takes back the sentence before.
      if (!out.empty() && out.back().kind == Piece::Kind::word && ends_sentence(out.back().text)) out.pop_back();
      while (!out.empty() && out.back().kind == Piece::Kind::word && !ends_sentence(out.back().text)) out.pop_back();
      at += 2;
      continue;
    }
    const auto cue = cue_at(pieces, at);
    const auto from = cue ? corrected_from(out, pieces, at, *cue) : std::nullopt;
    if (!from) {
      out.push_back(pieces[at]);
      ++at;
      continue;
    }
    out.resize(*from);
    at += cue->pieces;
  }
  pieces = std::move(out);
}

}  // namespace velunor::service::text
