#include "text/spoken_marks.hpp"

#include "velunor/service/text/plan_text.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace velunor::service::text {
namespace {

// A quote said as a command opens on the word after it and closes on the
// word before it.
enum class Quote : std::uint8_t { none, opens, closes };

struct Command {
  std::initializer_list<std::string_view> words;
  std::string_view text;
  Piece::Kind kind;
  Quote quote = Quote::none;
};

const std::array<Command, 20> kCommands = {{
    {{"comma"}, ",", Piece::Kind::mark},
    {{"period"}, ".", Piece::Kind::mark},
    {{"full", "stop"}, ".", Piece::Kind::mark},
    {{"question", "mark"}, "?", Piece::Kind::mark},
    {{"exclamation", "mark"}, "!", Piece::Kind::mark},
    {{"exclamation", "point"}, "!", Piece::Kind::mark},
    {{"colon"}, ":", Piece::Kind::mark},
    {{"semicolon"}, ";", Piece::Kind::mark},
    {{"semi", "colon"}, ";", Piece::Kind::mark},
    {{"semi-colon"}, ";", Piece::Kind::mark},
    {{"new", "line"}, "\n", Piece::Kind::line_break},
    {{"new", "paragraph"}, "\n\n", Piece::Kind::line_break},
    {{"open", "quote"}, "\"", Piece::Kind::mark, Quote::opens},
    {{"open", "quotes"}, "\"", Piece::Kind::mark, Quote::opens},
    {{"begin", "quote"}, "\"", Piece::Kind::mark, Quote::opens},
    {{"close", "quote"}, "\"", Piece::Kind::mark, Quote::closes},
    {{"close", "quotes"}, "\"", Piece::Kind::mark, Quote::closes},
    {{"end", "quote"}, "\"", Piece::Kind::mark, Quote::closes},
    {{"unquote"}, "\"", Piece::Kind::mark, Quote::closes},
    // A bare "quote" opens a quotation as "open quote" does, where one is
    // closed after it ("he said quote hello unquote"); else it is the
    // word ("can you quote me a price").
    {{"quote"}, "\"", Piece::Kind::mark, Quote::opens},
}};

}  // namespace

std::vector<std::string> spoken_commands() {
  std::vector<std::string> said;
  for (const auto& command : kCommands) {
    std::string words;
    for (const auto word : command.words) {
      if (!words.empty()) words += ' ';
      words += word;
    }
    // One spelling of each but the two of a full stop and of an
    // exclamation mark: a recogniser that expects "semicolon" and "open
    // quote" writes "semi colon" and "open quotes" as it hears them, and a
    // longer prompt only costs it time.
    constexpr auto kOtherSpellings = std::to_array<std::string_view>(
        {"semi colon", "semi-colon", "open quotes", "begin quote", "close quotes", "end quote", "unquote", "quote"});
    if (std::find(kOtherSpellings.begin(), kOtherSpellings.end(), words) != kOtherSpellings.end()) continue;
    said.push_back(std::move(words));
  }
  return said;
}

namespace {

// Words after which a mark's name is a noun.
constexpr auto kNounMakers = std::to_array<std::string_view>({
    "the",   "a",    "an",      "this", "that", "these",  "those", "each",   "every", "any",
    "no",    "some", "my",      "your", "his",  "her",    "its",   "our",    "their", "whose",
    "which", "what", "another", "same", "big",  "little", "word",  "called",
});

// Words that make "period" a span of time, and those that do after a
// number ("a two week period"; "see you next week, period" is a command).
constexpr auto kSpans = std::to_array<std::string_view>({
    "trial",
    "grace",
    "waiting",
    "notice",
    "billing",
    "probation",
    "probationary",
    "holding",
    "cooling",
    "transition",
    "reporting",
    "introductory",
    "warranty",
    "sampling",
});
constexpr auto kDurations = std::to_array<std::string_view>({"day", "week", "month", "year", "hour", "minute"});
constexpr auto kCounts = std::to_array<std::string_view>({
    "one",    "two",    "three",  "four",   "five",  "six",   "seven", "eight",  "nine",    "ten",
    "eleven", "twelve", "twenty", "thirty", "forty", "fifty", "sixty", "ninety", "hundred", "several",
});

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

bool is_mark_text(std::string_view text) {
  return text == "," || text == "." || text == "?" || text == "!" || text == ":" || text == ";";
}

// The command heard from this word on, if any.
const Command* command_at(const std::vector<Piece>& pieces, std::size_t at) {
  for (const auto& command : kCommands) {
    if (at + command.words.size() > pieces.size()) continue;
    bool heard = true;
    std::size_t i = 0;
    for (const auto word : command.words) {
      const auto& piece = pieces[at + i];
      if (piece.kind != Piece::Kind::word || piece.kept || piece.key != word) heard = false;
      // A command's words said as one: nothing attached between them.
      if (i + 1 < command.words.size() && !trailing_punctuation(piece.text).empty()) heard = false;
      ++i;
    }
    if (heard) return &command;
  }
  return nullptr;
}

bool said_as_noun(const std::vector<Piece>& pieces, std::size_t at, const Command& command) {
  const auto next = at + command.words.size();
  if (next < pieces.size() && pieces[next].kind == Piece::Kind::word && pieces[next].key == "of" &&
      trailing_punctuation(pieces[next - 1].text).empty()) {
    return true;
  }
  if (at == 0 || pieces[at - 1].kind != Piece::Kind::word) return false;
  const auto& before = pieces[at - 1];
  // A mark the recogniser put after the word before ends that phrase.
  if (!trailing_punctuation(before.text).empty()) return false;
  if (listed(kNounMakers, before.key)) return true;
  if (command.text != "." || command.words.size() != 1) return false;
  if (listed(kSpans, before.key)) return true;
  if (!listed(kDurations, before.key) || at < 2) return false;
  const auto& count = pieces[at - 2].key;
  return listed(kCounts, count) || (!count.empty() && count.find_first_not_of("0123456789") == std::string::npos);
}

// The marks a recogniser attached to the end of a word.
std::size_t attached_marks(std::string_view word) {
  const auto trail = trailing_punctuation(word);
  std::size_t count = 0;
  while (count < trail.size() && is_mark_text(trail.substr(trail.size() - count - 1, 1))) ++count;
  return count;
}

// A closing quote on what was said before it; the marks the recogniser
// heard at the close go inside it, in place of those it put before.
void close_quote(std::vector<Piece>& out, std::string_view command_word) {
  if (out.empty() || out.back().kind == Piece::Kind::line_break) return;
  auto& before = out.back();
  const auto trail = trailing_punctuation(command_word);
  const auto marks = trail.substr(trail.size() - attached_marks(command_word));
  if (!marks.empty() && before.kind == Piece::Kind::word && !before.kept) {
    before.text.resize(before.text.size() - attached_marks(before.text));
  }
  before.text += std::string(marks) + "\"";
}

}  // namespace

namespace {

// A mark's name with nothing to attach to, words after it in its
// sentence: at the start of a text with none before it, or after a mark or
// a line break said just before ("Colon will call you after lunch", a
// name heard as the command). A mark said alone, or ending what was said,
// is still the mark ("really question mark period").
bool said_as_word(const std::vector<Piece>& pieces, std::size_t at, const Command& command,
                  const std::vector<Piece>& out, bool text_before) {
  if (command.kind != Piece::Kind::mark || command.quote != Quote::none) return false;
  const auto next = at + command.words.size();
  if (next >= pieces.size() || pieces[next].kind != Piece::Kind::word) return false;
  if (!trailing_punctuation(pieces[next - 1].text).empty()) return false;
  if (out.empty()) return !text_before;
  return out.back().kind != Piece::Kind::word;
}

}  // namespace

namespace {

// A bare "quote" with no quotation closed after it.
bool unclosed_bare_quote(const std::vector<Piece>& pieces, std::size_t at, const Command& command) {
  if (command.words.size() != 1 || command.quote != Quote::opens) return false;
  for (auto after = at + 1; after < pieces.size(); ++after) {
    const auto* later = command_at(pieces, after);
    if (later != nullptr && later->quote == Quote::closes) return false;
  }
  return true;
}

}  // namespace

void apply_spoken_marks(std::vector<Piece>& pieces, bool text_before) {
  std::vector<Piece> out;
  out.reserve(pieces.size());
  bool opening = false;
  for (std::size_t at = 0; at < pieces.size();) {
    const auto* command = command_at(pieces, at);
    if (command == nullptr || said_as_noun(pieces, at, *command) ||
        said_as_word(pieces, at, *command, out, text_before) || unclosed_bare_quote(pieces, at, *command)) {
      out.push_back(pieces[at]);
      if (opening && out.back().kind == Piece::Kind::word) out.back().text.insert(0, "\"");
      opening = false;
      ++at;
      continue;
    }
    if (command->quote != Quote::none) {
      const auto& last_word = pieces[at + command->words.size() - 1].text;
      if (command->quote == Quote::opens) {
        opening = true;
      } else if (!opening) {
        close_quote(out, last_word);
      }
      at += command->words.size();
      continue;
    }
    // A quote opened on nothing but a mark or a line break is dropped.
    opening = false;
    if (command->kind == Piece::Kind::mark && !out.empty()) {
      auto& before = out.back();
      // The spoken mark is what the speaker asked for: it stands in for the
      // one the recogniser guessed.
      if (before.kind == Piece::Kind::mark) {
        out.pop_back();
      } else if (before.kind == Piece::Kind::word && !before.kept) {
        before.text.resize(before.text.size() - attached_marks(before.text));
      }
    }
    Piece piece;
    piece.kind = command->kind;
    piece.text = std::string(command->text);
    out.push_back(std::move(piece));
    at += command->words.size();
  }
  pieces = std::move(out);
}

namespace {

// Verbs that lead straight to an amount: no comma comes between.
constexpr auto kAmountVerbs = std::to_array<std::string_view>(
    {"is", "are", "was", "were", "be", "been", "costs", "cost", "totals", "equals", "comes", "came", "reaches"});

bool starts_an_amount(std::string_view word) {
  if (word.empty()) return false;
  const char first = word.front();
  if (first >= '0' && first <= '9') return true;
  // A currency's sign, then a digit: "$420", "\u20ac5", "\u00a35".
  for (const std::string_view sign : {"$", "\u20ac", "\u00a3"}) {
    if (word.starts_with(sign) && word.size() > sign.size() && word[sign.size()] >= '0' && word[sign.size()] <= '9')
      return true;
  }
  return false;
}

}  // namespace

void drop_recognised_breath_commas(std::vector<Piece>& pieces) {
  for (std::size_t at = 0; at + 1 < pieces.size(); ++at) {
    auto& piece = pieces[at];
    const auto& next = pieces[at + 1];
    if (piece.kind != Piece::Kind::word || piece.kept || next.kind != Piece::Kind::word) continue;
    if (trailing_punctuation(piece.text) != "," || !leading_punctuation(next.text).empty()) continue;
    if (std::find(kAmountVerbs.begin(), kAmountVerbs.end(), piece.key) == kAmountVerbs.end()) continue;
    if (!starts_an_amount(next.text)) continue;
    piece.text.pop_back();
  }
}

}  // namespace velunor::service::text
