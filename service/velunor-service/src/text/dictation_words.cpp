#include "text/dictation_words.hpp"

#include <algorithm>
#include <array>

#include "velunor/protocol/runtime/unicode.hpp"
#include "velunor/protocol/text/utf16.hpp"

namespace velunor::service::text {
namespace {

namespace unicode = protocol::runtime::unicode;

constexpr std::array<std::string_view, 10> kOpening = {"\"",     "'",      "(",      "[",      "{",
                                                       "\u00BF", "\u00A1", "\u201C", "\u2018", "\u00AB"};
constexpr std::array<std::string_view, 15> kClosing = {".", ",",  ";", ":",      "!",      "?",      ")",     "]",
                                                       "}", "\"", "'", "\u201D", "\u2019", "\u2026", "\u00BB"};

template <std::size_t N>
std::size_t starting(std::string_view text, const std::array<std::string_view, N>& marks) {
  for (const auto mark : marks) {
    if (text.starts_with(mark)) return mark.size();
  }
  return 0;
}

template <std::size_t N>
std::size_t ending(std::string_view text, const std::array<std::string_view, N>& marks) {
  for (const auto mark : marks) {
    if (text.ends_with(mark)) return mark.size();
  }
  return 0;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The first character of UTF-8 text as it is, and with its case mapped.
std::string first_mapped(std::string_view text, bool upper) {
  if (text.empty()) return {};
  std::size_t offset = 0;
  (void)unicode::next_code_point(text, offset);
  const auto first = protocol::text::utf16_from_utf8(text.substr(0, offset));
  const auto mapped = upper ? unicode::upper_case(first) : unicode::lower_case(first);
  return protocol::text::utf8_from_utf16(mapped) + std::string(text.substr(offset));
}

}  // namespace

std::string folded(std::string_view text) { return unicode::lower_case(text); }

std::string_view leading_punctuation(std::string_view word) {
  std::size_t at = 0;
  while (at < word.size()) {
    const auto length = starting(word.substr(at), kOpening);
    if (length == 0) break;
    at += length;
  }
  return word.substr(0, at);
}

std::string_view trailing_punctuation(std::string_view word) {
  const auto lead = leading_punctuation(word).size();
  std::size_t end = word.size();
  while (end > lead) {
    const auto length = ending(word.substr(lead, end - lead), kClosing);
    if (length == 0) break;
    end -= length;
  }
  return word.substr(end);
}

std::string_view bare_word(std::string_view word) {
  const auto lead = leading_punctuation(word).size();
  const auto trail = trailing_punctuation(word).size();
  return word.substr(lead, word.size() - lead - trail);
}

Piece word_piece(std::string text, bool kept) {
  Piece piece;
  piece.key = folded(bare_word(text));
  piece.text = std::move(text);
  piece.kept = kept;
  return piece;
}

std::vector<Piece> pieces_of(std::string_view heard) {
  std::vector<Piece> pieces;
  std::size_t at = 0;
  while (at < heard.size()) {
    while (at < heard.size() && is_space(heard[at])) ++at;
    const auto start = at;
    while (at < heard.size() && !is_space(heard[at])) ++at;
    if (at > start) pieces.push_back(word_piece(std::string(heard.substr(start, at - start)), false));
  }
  return pieces;
}

std::string with_first_letter_upper(std::string_view text) {
  const auto lead = leading_punctuation(text).size();
  return std::string(text.substr(0, lead)) + first_mapped(text.substr(lead), true);
}

std::string with_first_letter_lower(std::string_view text) {
  const auto lead = leading_punctuation(text).size();
  return std::string(text.substr(0, lead)) + first_mapped(text.substr(lead), false);
}

bool ends_sentence(std::string_view word) {
  auto trail = trailing_punctuation(word);
  // Closing quotes and brackets may follow the mark.
  while (!trail.empty() && trail.back() != '.' && trail.back() != '?' && trail.back() != '!') {
    const auto length = ending(trail, kClosing);
    if (length == 0 || trail.ends_with("\u2026")) return false;
    trail.remove_suffix(length);
  }
  if (trail.empty()) return false;
  if (trail.ends_with("?") || trail.ends_with("!")) return true;
  // An ellipsis trails off rather than ending; an abbreviation mostly goes
  // on with the same sentence.
  if (trail.ends_with("..")) return false;
  static constexpr std::array<std::string_view, 7> kAbbreviations = {"e.g.", "i.e.", "a.m.", "p.m.",
                                                                     "vs.",  "cf.",  "etc."};
  const auto lower = folded(word);
  return std::none_of(kAbbreviations.begin(), kAbbreviations.end(),
                      [&](std::string_view abbreviation) { return lower.ends_with(abbreviation); });
}

std::string written(const std::vector<Piece>& pieces) {
  std::string out;
  const auto trim = [&] {
    while (!out.empty() && out.back() == ' ') out.pop_back();
  };
  for (const auto& piece : pieces) {
    switch (piece.kind) {
      case Piece::Kind::word:
        if (!out.empty() && out.back() != '\n') out.push_back(' ');
        out += piece.text;
        break;
      case Piece::Kind::mark:
        trim();
        out += piece.text;
        break;
      case Piece::Kind::line_break:
        trim();
        out += piece.text;
        break;
    }
  }
  return out;
}

}  // namespace velunor::service::text
