#include "text/insertion_fit.hpp"

#include <algorithm>
#include <string_view>

#include "velunor/protocol/runtime/unicode.hpp"
#include "velunor/protocol/text/spacing.hpp"

namespace velunor::service::text {
namespace {

namespace spacing = protocol::text::spacing;
namespace unicode = protocol::runtime::unicode;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_break(char c) { return c == '\n' || c == '\r'; }
bool is_mark(char c) { return c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?'; }

// The scalar at the start of a text; 0 for the empty text.
char32_t first_scalar(std::string_view text) {
  std::size_t offset = 0;
  return text.empty() ? 0 : unicode::next_code_point(text, offset);
}

bool is_upper_case_letter(std::string_view text) {
  std::size_t offset = 0;
  if (text.empty()) return false;
  (void)unicode::next_code_point(text, offset);
  const auto letter = text.substr(0, offset);
  return unicode::lower_case(letter) != letter;
}

// Symbols that stand apart from the word before them as a word does; the
// client's rules join them, which glues "note(page 4)" and "Tom&Jerry".
bool stands_apart(char32_t c) {
  switch (c) {
    case U'(':
    case U'[':
    case U'{':
    case U'&':
    case U'+':
    case U'=':
    case U'<':
    case U'>':
    case U'$':
    case U'#':
    case U'@':
    case U'\u20AC':
    case U'\u00A3':
    case U'\u00A5':
      return true;
    default:
      return false;
  }
}

bool ends_in_clause_mark(std::string_view word) {
  const auto trail = trailing_punctuation(word);
  return trail.find_first_of(".,;:!?") != std::string_view::npos || trail.ends_with("\u2026");
}

}  // namespace

bool starts_sentence(const Landing& landing) {
  if (!landing.before_known) return true;
  std::string_view before = landing.before;
  while (!before.empty() && is_blank(before.back())) before.remove_suffix(1);
  if (before.empty() || is_break(before.back()) || before.ends_with("\u2028") || before.ends_with("\u2029")) {
    return true;
  }
  const auto space = before.find_last_of(" \t\n\r");
  return ends_sentence(space == std::string_view::npos ? before : before.substr(space + 1));
}

Follows what_follows(const Landing& landing) {
  std::string_view after = landing.after;
  while (!after.empty() && is_blank(after.front())) after.remove_prefix(1);
  if (after.empty() || is_break(after.front()) || after.starts_with("\u2028") || after.starts_with("\u2029")) {
    return Follows::nothing;
  }
  if (is_mark(after.front()) || after.front() == ')' || after.front() == ']' || after.starts_with("\u2026")) {
    return Follows::mark;
  }
  // "I" opens sentences and goes on with them alike.
  const bool i = after.starts_with("I ") || after.starts_with("I'") || after == "I";
  return is_upper_case_letter(after) && !i ? Follows::sentence : Follows::words;
}

void end_dictation(std::vector<Piece>& pieces, Follows follows, bool started_sentence, bool formatted) {
  if (pieces.empty()) return;
  const bool full_stop = follows == Follows::nothing || (follows == Follows::sentence && started_sentence);
  auto& last = pieces.back();
  if (follows == Follows::mark) {
    if (last.kind == Piece::Kind::mark && last.text != "?" && last.text != "!") {
      pieces.pop_back();
    } else if (last.kind == Piece::Kind::word && !last.kept) {
      // An abbreviation keeps its point ("p.m.,").
      while (!last.text.empty() && (last.text.back() == ',' || last.text.back() == ';' || last.text.back() == ':' ||
                                    (last.text.back() == '.' && ends_sentence(last.text)))) {
        last.text.pop_back();
      }
    }
    return;
  }
  if (last.kind != Piece::Kind::word) return;
  // The recogniser's own full stop, in the middle of a sentence.
  if (formatted && !full_stop && !last.kept && last.text.ends_with(".") && !last.text.ends_with("..") &&
      ends_sentence(last.text)) {
    last.text.pop_back();
  }
  // A sentence the field's text calls to close, whoever punctuated the rest
  // ("apples, pears and plums" too); inside the quote it ends with, as a US
  // English writer puts it.
  if (full_stop && !ends_in_clause_mark(last.text)) {
    const auto trail = trailing_punctuation(last.text);
    if (!last.kept && (trail == "\"" || trail == "\u201D")) {
      last.text.insert(last.text.size() - trail.size(), ".");
      return;
    }
    Piece stop;
    stop.kind = Piece::Kind::mark;
    stop.text = ".";
    pieces.push_back(std::move(stop));
  }
}

std::string fitted(std::string text, const Landing& landing) {
  if (text.empty()) return text;
  if (landing.before_known) {
    std::string_view before = landing.before;
    while (!before.empty() && is_blank(before.back())) before.remove_suffix(1);
    if (!before.empty() && is_mark(before.back()) && is_mark(text.front())) {
      const auto kept = text.find_first_not_of(".,;:!? ");
      text.erase(0, kept == std::string::npos ? text.size() : kept);
      if (text.empty()) return text;
    }
    text = spacing::fit_leading(
        text, landing.before.empty() ? std::optional<bool>(true) : spacing::end_joins(landing.before));
  }
  if (!landing.after.empty()) {
    auto apart = spacing::start_sets_apart(landing.after);
    if (apart == false && stands_apart(first_scalar(landing.after))) apart = true;
    text = spacing::fit_trailing(text, apart);
  }
  return text;
}

void match_page(std::vector<Piece>& pieces, const Landing& landing) {
  const auto page = landing.before + " " + landing.after;
  const bool capitals = unicode::lower_case(page) != page;
  const bool letters =
      capitals || std::any_of(page.begin(), page.end(), [](char c) { return (c >= 'a' && c <= 'z') || c < 0; });
  const bool ends_sentences = page.find_first_of(".?!") != std::string::npos;
  for (auto& piece : pieces) {
    if (letters && !capitals && piece.kind == Piece::Kind::word && !piece.kept) {
      piece.text = with_first_letter_lower(piece.text);
    }
  }
  if (!letters || ends_sentences || pieces.empty()) return;
  auto& last = pieces.back();
  if (last.kind == Piece::Kind::mark && last.text == ".") {
    pieces.pop_back();
  } else if (last.kind == Piece::Kind::word && !last.kept && last.text.ends_with('.') &&
             bare_word(last.text).find('.') == std::string_view::npos) {
    last.text.pop_back();
  }
}

}  // namespace velunor::service::text
