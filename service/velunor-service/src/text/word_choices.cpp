#include "text/word_choices.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "text/word_tables.hpp"

namespace velunor::service::text {
namespace {

const std::string_view* looked_up(const std::vector<tables::WordPair>& table, std::string_view word) {
  const auto found =
      std::lower_bound(table.begin(), table.end(), word,
                       [](const tables::WordPair& pair, std::string_view key) { return pair.first < key; });
  return found != table.end() && found->first == word ? &found->second : nullptr;
}

// The British spellings with the American one each stands for, sorted.
const std::vector<tables::WordPair>& british_american() {
  static const std::vector<tables::WordPair> pairs = [] {
    std::vector<tables::WordPair> reversed;
    for (const auto& [american, british] : tables::american_british()) reversed.push_back({british, american});
    std::stable_sort(reversed.begin(), reversed.end(), [](const tables::WordPair& one, const tables::WordPair& other) {
      return one.first < other.first;
    });
    return reversed;
  }();
  return pairs;
}

// The word's letter case laid on another spelling of it: all capitals, a
// first capital, or none.
std::string in_case_of(std::string_view heard, std::string_view spelling) {
  const bool all_upper =
      heard.size() > 1 && std::none_of(heard.begin(), heard.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  if (all_upper) {
    std::string upper(spelling);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
    return upper;
  }
  const bool first_upper = !heard.empty() && heard.front() >= 'A' && heard.front() <= 'Z';
  return first_upper ? with_first_letter_upper(spelling) : std::string(spelling);
}

// Swear words, in their common forms.
constexpr auto kSwearWords = std::to_array<std::string_view>({
    "arse",     "arsehole", "ass",    "asshole", "bastard", "bastards", "bitch",     "bitches",
    "bollocks", "bullshit", "crap",   "cunt",    "damn",    "damned",   "dammit",    "dick",
    "fuck",     "fucked",   "fucker", "fucking", "fucks",   "goddamn",  "goddamned", "motherfucker",
    "piss",     "pissed",   "shit",   "shits",   "shitty",  "twat",     "wanker",
});

// Titles shortened to their first and last letters.
constexpr auto kTitles = std::to_array<std::string_view>({"mr", "mrs", "ms", "dr", "st", "jr", "sr"});

}  // namespace

void apply_spoken_emoji(std::vector<Piece>& pieces) {
  std::vector<Piece> out;
  out.reserve(pieces.size());
  for (const auto& piece : pieces) {
    if (!plain_word(piece) || (piece.key != "emoji" && piece.key != "emojis") || out.empty()) {
      out.push_back(piece);
      continue;
    }
    // The longest name said before it, its words as the annotations join
    // them ("thumbs-up" heard for "thumbs up").
    std::size_t taken = 0;
    const std::string_view* emoji = nullptr;
    std::string name;
    for (std::size_t length = 1; length <= 6 && length <= out.size(); ++length) {
      const auto& word = out[out.size() - length];
      if (!plain_word(word) || (length > 1 && !trailing_punctuation(word.text).empty())) break;
      std::string key = word.key;
      std::replace(key.begin(), key.end(), '-', ' ');
      name = name.empty() ? key : key + " " + name;
      if (const auto* found = looked_up(tables::emoji_names(), name)) {
        emoji = found;
        taken = length;
      }
    }
    if (emoji == nullptr) {
      out.push_back(piece);
      continue;
    }
    const auto lead = leading_punctuation(out[out.size() - taken].text);
    std::string text = std::string(lead) + std::string(*emoji) + std::string(trailing_punctuation(piece.text));
    out.resize(out.size() - taken);
    out.push_back(word_piece(std::move(text), true));
  }
  pieces = std::move(out);
}

void soften_profanity(std::vector<Piece>& pieces) {
  for (auto& piece : pieces) {
    if (!plain_word(piece) || std::find(kSwearWords.begin(), kSwearWords.end(), piece.key) == kSwearWords.end()) {
      continue;
    }
    const auto lead = leading_punctuation(piece.text);
    const auto bare = bare_word(piece.text);
    std::string softened(bare);
    for (std::size_t at = 1; at + 1 < softened.size(); ++at) softened[at] = '*';
    piece.text = std::string(lead) + softened + std::string(trailing_punctuation(piece.text));
  }
}

void apply_locale_spelling(std::vector<Piece>& pieces, bool british) {
  const auto& table = british ? tables::american_british() : british_american();
  for (std::size_t at = 0; at < pieces.size(); ++at) {
    auto& piece = pieces[at];
    if (!plain_word(piece)) continue;
    const auto bare = bare_word(piece.text);
    const auto trail = trailing_punctuation(piece.text);
    const bool titled = std::find(kTitles.begin(), kTitles.end(), piece.key) != kTitles.end() && bare.size() > 1 &&
                        bare.front() >= 'A' && bare.front() <= 'Z' && at + 1 < pieces.size() &&
                        pieces[at + 1].kind == Piece::Kind::word;
    if (titled) {
      const auto lead = leading_punctuation(piece.text);
      if (british && trail == ".") piece.text = std::string(lead) + std::string(bare);
      if (!british && trail.empty()) piece.text += '.';
      continue;
    }
    const auto* spelling = looked_up(table, piece.key);
    if (spelling == nullptr) continue;
    const auto respelled = in_case_of(bare, *spelling);
    piece = word_piece(std::string(leading_punctuation(piece.text)) + respelled + std::string(trail), false);
  }
}

void apply_profession_spelling(std::vector<Piece>& pieces, const ProfessionWords& words) {
  std::vector<Piece> out;
  for (std::size_t at = 0; at < pieces.size(); ++at) {
    const auto& piece = pieces[at];
    if (!plain_word(piece)) {
      out.push_back(piece);
      continue;
    }
    const auto bare = bare_word(piece.text);
    // Two words heard for one term ("ovarian hysterectomy"): the first
    // with no mark after it, and the term far longer than a word.
    if (at + 1 < pieces.size() && plain_word(pieces[at + 1]) && trailing_punctuation(piece.text).empty() &&
        leading_punctuation(pieces[at + 1].text).empty()) {
      const auto& next = pieces[at + 1];
      const std::string joined = piece.key + next.key;
      if (joined.size() >= 12) {
        if (const auto spelling = words.spelling_of(joined)) {
          out.push_back(word_piece(std::string(leading_punctuation(piece.text)) + in_case_of(bare, *spelling) +
                                       std::string(trailing_punctuation(next.text)),
                                   false));
          ++at;
          continue;
        }
      }
    }
    if (const auto spelling = words.spelling_of(piece.key)) {
      out.push_back(word_piece(std::string(leading_punctuation(piece.text)) + in_case_of(bare, *spelling) +
                                   std::string(trailing_punctuation(piece.text)),
                               false));
      continue;
    }
    out.push_back(piece);
  }
  pieces = std::move(out);
}

}  // namespace velunor::service::text
