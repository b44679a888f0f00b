#include "text/spoken_numbers.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace velunor::service::text {
namespace {

constexpr auto kUnits =
    std::to_array<std::string_view>({"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"});
constexpr auto kTeens = std::to_array<std::string_view>(
    {"ten", "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"});
constexpr auto kTens =
    std::to_array<std::string_view>({"twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"});
constexpr auto kOrdinalUnits = std::to_array<std::string_view>(
    {"", "first", "second", "third", "fourth", "fifth", "sixth", "seventh", "eighth", "ninth"});
constexpr auto kOrdinalTeens =
    std::to_array<std::string_view>({"tenth", "eleventh", "twelfth", "thirteenth", "fourteenth", "fifteenth",
                                     "sixteenth", "seventeenth", "eighteenth", "nineteenth"});
constexpr auto kOrdinalTens = std::to_array<std::string_view>(
    {"twentieth", "thirtieth", "fortieth", "fiftieth", "sixtieth", "seventieth", "eightieth", "ninetieth"});
constexpr auto kMonthNames =
    std::to_array<std::string_view>({"january", "february", "march", "april", "may", "june", "july", "august",
                                     "september", "october", "november", "december"});
constexpr auto kYearCues = std::to_array<std::string_view>(
    {"in", "since", "from", "until", "till", "by", "year", "around", "circa", "before", "after", "of"});

template <std::size_t N>
int index_in(const std::array<std::string_view, N>& words, std::string_view word) {
  const auto found = std::find(words.begin(), words.end(), word);
  return found == words.end() || word.empty() ? -1 : static_cast<int>(found - words.begin());
}

// A word that takes part in a number: heard as it is, nothing attached.
bool plain(const std::vector<Piece>& pieces, std::size_t at) {
  if (at >= pieces.size()) return false;
  const auto& piece = pieces[at];
  return piece.kind == Piece::Kind::word && !piece.kept && !piece.key.empty() && piece.key.size() == piece.text.size();
}

std::string_view key(const std::vector<Piece>& pieces, std::size_t at) {
  return plain(pieces, at) ? std::string_view(pieces[at].key) : std::string_view();
}

int unit(std::string_view word) { return index_in(kUnits, word); }
int teen(std::string_view word) { return index_in(kTeens, word) < 0 ? -1 : 10 + index_in(kTeens, word); }
int tens(std::string_view word) { return index_in(kTens, word) < 0 ? -1 : 20 + 10 * index_in(kTens, word); }

std::int64_t scale(std::string_view word) {
  if (word == "thousand") return 1'000;
  if (word == "million") return 1'000'000;
  if (word == "billion") return 1'000'000'000;
  return 0;
}

// A number said in words at a position: its value, where it ends, whether
// its last word made it an ordinal, and the million or billion it ends with.
struct Spoken {
  std::int64_t value = 0;
  std::size_t end = 0;
  bool ordinal = false;
  std::int64_t tail_scale = 0;
};

std::optional<Spoken> spoken_at(const std::vector<Piece>& pieces, std::size_t at) {
  enum class Last : std::uint8_t { none, unit, teen, tens, hundred, scale };
  Last last = Last::none;
  std::int64_t total = 0;
  std::int64_t group = 0;
  std::int64_t last_scale = std::numeric_limits<std::int64_t>::max();
  Spoken spoken;
  spoken.end = at;
  for (std::size_t i = at; plain(pieces, i); ++i) {
    const auto word = key(pieces, i);
    if (word == "and") {
      // "one hundred and five", "two thousand and ten".
      const auto next = key(pieces, i + 1);
      const bool small = unit(next) > 0 || teen(next) >= 0 || tens(next) >= 0 || index_in(kOrdinalUnits, next) > 0;
      if ((last == Last::hundred || last == Last::scale) && small) continue;
      break;
    }
    int value = -1;
    bool ordinal = false;
    const bool opens = last == Last::none || last == Last::hundred || last == Last::scale;
    if (value = unit(word); value >= 0 || (value = index_in(kOrdinalUnits, word)) > 0) {
      ordinal = unit(word) < 0;
      if (value == 0) {
        // Zero is a number only on its own.
        if (last != Last::none) break;
        spoken.end = i + 1;
        break;
      }
      if (!opens && !(last == Last::tens && group % 10 == 0)) break;
      group += value;
      last = Last::unit;
    } else if (value = teen(word); value >= 0 || index_in(kOrdinalTeens, word) >= 0) {
      ordinal = value < 0;
      if (ordinal) value = 10 + index_in(kOrdinalTeens, word);
      if (!opens) break;
      group += value;
      last = Last::teen;
    } else if (value = tens(word); value >= 0 || index_in(kOrdinalTens, word) >= 0) {
      ordinal = value < 0;
      if (ordinal) value = 20 + 10 * index_in(kOrdinalTens, word);
      if (!opens) break;
      group += value;
      last = Last::tens;
    } else if (word == "hundred" || word == "hundredth") {
      ordinal = word == "hundredth";
      if (last == Last::none || last == Last::hundred || last == Last::scale || group < 1 || group > 99) break;
      group *= 100;
      last = Last::hundred;
    } else if (const auto size = scale(word); size > 0) {
      if (last == Last::none || last == Last::scale || group == 0 || size >= last_scale) break;
      total += group * size;
      group = 0;
      last = Last::scale;
      last_scale = size;
    } else {
      break;
    }
    spoken.end = i + 1;
    if (ordinal) {
      spoken.ordinal = true;
      break;
    }
  }
  if (spoken.end == at) return std::nullopt;
  spoken.value = total + group;
  if (last == Last::scale && last_scale >= 1'000'000) spoken.tail_scale = last_scale;
  return spoken;
}

std::string digits(std::int64_t value) {
  auto text = std::to_string(value);
  if (value < 10'000) return text;
  for (auto at = static_cast<std::ptrdiff_t>(text.size()) - 3; at > 0; at -= 3) {
    text.insert(static_cast<std::size_t>(at), ",");
  }
  return text;
}

std::string ordinal_digits(std::int64_t value) {
  const auto last_two = value % 100;
  const auto last = value % 10;
  const char* suffix = "th";
  if (last_two < 11 || last_two > 13) {
    if (last == 1) suffix = "st";
    if (last == 2) suffix = "nd";
    if (last == 3) suffix = "rd";
  }
  return digits(value) + suffix;
}

// Two digits said after a first pair: "oh five", "fifteen", "eighty four".
std::optional<std::pair<int, std::size_t>> two_digits_at(const std::vector<Piece>& pieces, std::size_t at, int lowest) {
  const auto word = key(pieces, at);
  if (word == "oh" && unit(key(pieces, at + 1)) > 0) return std::pair{unit(key(pieces, at + 1)), at + 2};
  if (teen(word) >= lowest) return std::pair{teen(word), at + 1};
  if (tens(word) >= 0) {
    if (const auto ones = unit(key(pieces, at + 1)); ones > 0) return std::pair{tens(word) + ones, at + 2};
    return std::pair{tens(word), at + 1};
  }
  return std::nullopt;
}

// The end of an "a.m." or "p.m." said at a position, and which.
std::optional<std::pair<std::string_view, std::size_t>> meridiem_at(const std::vector<Piece>& pieces, std::size_t at) {
  if (at >= pieces.size() || pieces[at].kind != Piece::Kind::word || pieces[at].kept) return std::nullopt;
  const auto& word = pieces[at].key;
  for (const auto& [letter, written] :
       {std::pair{'a', std::string_view("a.m.")}, std::pair{'p', std::string_view("p.m.")}}) {
    if (word == std::string{letter, '.', 'm'} || word == std::string{letter, 'm'}) return std::pair{written, at + 1};
    if (word == std::string(1, letter) && key(pieces, at + 1) == "m") return std::pair{written, at + 2};
  }
  return std::nullopt;
}

struct Written {
  std::string text;
  std::size_t end = 0;
};

std::optional<Written> year_at(const std::vector<Piece>& pieces, std::size_t at, bool cued) {
  const auto first = key(pieces, at);
  const int high = teen(first) >= 13 ? teen(first) : (first == "twenty" ? 20 : -1);
  if (high < 0 || (!cued && high != 19 && high != 20)) return std::nullopt;
  if (key(pieces, at + 1) == "hundred") {
    if (scale(key(pieces, at + 2)) > 0) return std::nullopt;
    return Written{std::to_string(high * 100), at + 2};
  }
  const auto low = two_digits_at(pieces, at + 1, 10);
  if (!low || scale(key(pieces, low->second)) > 0 || key(pieces, low->second) == "hundred") return std::nullopt;
  return Written{std::to_string(high * 100 + low->first), low->second};
}

std::optional<Written> time_at(const std::vector<Piece>& pieces, std::size_t at) {
  const auto word = key(pieces, at);
  const int hour = unit(word) > 0 ? unit(word) : (teen(word) >= 10 && teen(word) <= 12 ? teen(word) : -1);
  if (hour < 0) return std::nullopt;
  if (key(pieces, at + 1) == "o'clock") return Written{std::to_string(hour) + " o'clock", at + 2};
  std::string text = std::to_string(hour);
  std::size_t end = at + 1;
  if (const auto minutes = two_digits_at(pieces, at + 1, 10); minutes && minutes->first < 60) {
    const auto next = key(pieces, minutes->second);
    if (next == "hundred" || scale(next) > 0 || next == "percent" || next == "point" || next == "dollars") {
      return std::nullopt;
    }
    text += (minutes->first < 10 ? ":0" : ":") + std::to_string(minutes->first);
    end = minutes->second;
  }
  if (const auto meridiem = meridiem_at(pieces, end))
    return Written{text + " " + std::string(meridiem->first), meridiem->second};
  if (end == at + 1) return std::nullopt;
  return Written{text, end};
}

std::optional<Written> date_at(const std::vector<Piece>& pieces, std::size_t at) {
  const auto month = index_in(kMonthNames, key(pieces, at));
  if (month < 0) return std::nullopt;
  const auto name = with_first_letter_upper(kMonthNames[static_cast<std::size_t>(month)]);
  const bool verb_too = name == "May" || name == "March";
  // "we march first", "I may first ask": the verb after its subject.
  static constexpr auto kSubjects = std::to_array<std::string_view>(
      {"i", "you", "we", "they", "he", "she", "it", "one", "who", "there", "this", "that", "which"});
  if (verb_too && at > 0 && index_in(kSubjects, key(pieces, at - 1)) >= 0) return std::nullopt;
  // A pair after the month is a year only when it begins with nineteen or
  // twenty: "june fifteen twenty twenty" is the fifteenth.
  if (const auto year = year_at(pieces, at + 1, false)) return Written{name + " " + year->text, year->end};
  const auto day = spoken_at(pieces, at + 1);
  if (!day || day->value < 1 || day->value > 31 || day->tail_scale != 0 || (verb_too && !day->ordinal)) {
    return std::nullopt;
  }
  auto text = name + " " + std::to_string(day->value);
  if (const auto year = year_at(pieces, day->end, true)) return Written{text + ", " + year->text, year->end};
  if (const auto year = spoken_at(pieces, day->end);
      year && !year->ordinal && year->value >= 1000 && year->value < 2100) {
    return Written{text + ", " + std::to_string(year->value), year->end};
  }
  return Written{text, day->end};
}

// A number said in prose, with what follows it ("percent", "dollars",
// "point five", "million"), and where its words end; none when it stays
// words.
struct Numbered {
  std::vector<Piece> pieces;
  std::size_t end = 0;
};

std::optional<Numbered> number_at(const std::vector<Piece>& pieces, std::size_t at) {
  const auto spoken = spoken_at(pieces, at);
  if (!spoken) return std::nullopt;
  if (spoken->ordinal) {
    if (spoken->value < 10) return std::nullopt;
    // "a twenty second pause" counts seconds.
    const auto before = at > 0 ? key(pieces, at - 1) : std::string_view();
    if (key(pieces, spoken->end - 1) == "second" && (before == "a" || before == "an")) {
      return Numbered{{word_piece(digits(spoken->value - 2), true), pieces[spoken->end - 1]}, spoken->end};
    }
    return Numbered{{word_piece(ordinal_digits(spoken->value), true)}, spoken->end};
  }
  std::string text = spoken->tail_scale != 0 ? digits(spoken->value / spoken->tail_scale) : digits(spoken->value);
  std::int64_t tail_scale = spoken->tail_scale;
  std::size_t end = spoken->end;
  bool figures = spoken->value >= 10 || tail_scale != 0;
  if (tail_scale == 0 && key(pieces, end) == "point" &&
      (unit(key(pieces, end + 1)) >= 0 || key(pieces, end + 1) == "oh")) {
    text += ".";
    for (end += 1; unit(key(pieces, end)) >= 0 || key(pieces, end) == "oh"; ++end) {
      text += key(pieces, end) == "oh" ? "0" : std::to_string(unit(key(pieces, end)));
    }
    figures = true;
    if (const auto size = scale(key(pieces, end)); size >= 1'000'000) {
      tail_scale = size;
      ++end;
    }
  }
  if (tail_scale != 0) text += tail_scale == 1'000'000 ? " million" : " billion";
  if (key(pieces, end) == "percent") {
    text += "%";
    ++end;
    figures = true;
  } else if (key(pieces, end) == "per" && key(pieces, end + 1) == "cent") {
    text += "%";
    end += 2;
    figures = true;
  } else if (key(pieces, end) == "dollars" || (key(pieces, end) == "dollar" && spoken->value == 1)) {
    text = "$" + text;
    ++end;
    figures = true;
  }
  if (!figures) return std::nullopt;
  return Numbered{{word_piece(text, true)}, end};
}

// "twenty-five" heard as one word is the two words.
std::vector<Piece> hyphens_split(std::vector<Piece> pieces) {
  std::vector<Piece> out;
  for (auto& piece : pieces) {
    const auto dash = piece.key.find('-');
    if (piece.kind == Piece::Kind::word && !piece.kept && dash != std::string::npos && piece.key == piece.text) {
      const auto left = std::string_view(piece.key).substr(0, dash);
      const auto right = std::string_view(piece.key).substr(dash + 1);
      if (tens(left) >= 0 && (unit(right) > 0 || index_in(kOrdinalUnits, right) > 0)) {
        out.push_back(word_piece(std::string(left), false));
        out.push_back(word_piece(std::string(right), false));
        continue;
      }
    }
    out.push_back(std::move(piece));
  }
  return out;
}

// Words that lead to a time of day: "at 845" is a quarter to nine.
constexpr auto kTimeCues = std::to_array<std::string_view>(
    {"at", "by", "until", "till", "from", "around", "before", "after", "since", "about"});

// Verbs that put an event at another time, and the events they put: with
// both earlier in its clause, "to" leads to a time ("move the call to 330").
constexpr auto kMovingVerbs = std::to_array<std::string_view>(
    {"move",    "moved",   "moves",    "moving",    "push",       "pushed",      "pushing",
     "shift",   "shifted", "postpone", "postponed", "reschedule", "rescheduled", "bring",
     "brought", "delay",   "delayed",  "change",    "changed",    "bump",        "bumped"});
constexpr auto kEvents = std::to_array<std::string_view>(
    {"call",      "calls",   "meeting",     "meetings",     "appointment", "interview", "lunch",    "dinner",
     "breakfast", "class",   "lesson",      "session",      "practice",    "rehearsal", "flight",   "train",
     "party",     "booking", "reservation", "presentation", "demo",        "standup",   "start",    "kickoff",
     "game",      "match",   "concert",     "show",         "review",      "visit",     "delivery", "pickup"});

// Whether the "to" at a position ends a clause that moves an event: a
// moving verb and an event before it, no mark between them and it.
bool moves_an_event_to(const std::vector<Piece>& pieces, std::size_t to) {
  if (pieces[to].kind != Piece::Kind::word || pieces[to].key != "to") return false;
  bool verb = false;
  bool event = false;
  for (std::size_t at = to; at-- > 0;) {
    const auto& piece = pieces[at];
    if (piece.kind != Piece::Kind::word || !trailing_punctuation(piece.text).empty()) break;
    verb = verb || index_in(kMovingVerbs, piece.key) >= 0;
    event = event || index_in(kEvents, piece.key) >= 0;
  }
  return verb && event;
}

// Whether the word at a position stands where a time does: after a word
// that leads to one, or before "a.m." or "p.m.".
bool where_a_time_stands(const std::vector<Piece>& pieces, std::size_t at) {
  if (meridiem_at(pieces, at + 1)) return true;
  if (at == 0) return false;
  const auto& before = pieces[at - 1];
  if (before.kind != Piece::Kind::word || !trailing_punctuation(before.text).empty()) return false;
  return index_in(kTimeCues, before.key) >= 0 || moves_an_event_to(pieces, at - 1);
}

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// An hour and its minutes written without their colon ("845", "1030").
std::optional<std::string> clock_without_colon(std::string_view word) {
  if ((word.size() != 3 && word.size() != 4) || !all_digits(word) || word.front() == '0') return std::nullopt;
  const auto hour = std::stoi(std::string(word.substr(0, word.size() - 2)));
  const auto minutes = word.substr(word.size() - 2);
  if (hour < 1 || hour > 12 || minutes.front() > '5') return std::nullopt;
  return std::to_string(hour) + ":" + std::string(minutes);
}

// "three thirty" heard as an hour and an ordinal ("3.3rd"): the tens of
// minutes misheard as "second" to "fifth".
std::optional<std::string> clock_heard_as_ordinal(std::string_view word) {
  const auto dot = word.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot > 2 || word.size() != dot + 4) return std::nullopt;
  const auto hour_digits = word.substr(0, dot);
  const auto tens_digit = word[dot + 1];
  if (!all_digits(hour_digits) || tens_digit < '2' || tens_digit > '5') return std::nullopt;
  const auto hour = std::stoi(std::string(hour_digits));
  if (hour < 1 || hour > 12 || word.substr(dot + 1) != ordinal_digits(tens_digit - '0')) return std::nullopt;
  return std::to_string(hour) + ":" + tens_digit + "0";
}

// An hour and its minutes written with a point for their colon, as some
// writers of English do ("7.30", "18.45").
std::optional<std::string> clock_with_point(std::string_view word) {
  const auto point = word.find('.');
  if (point == std::string_view::npos || point == 0 || point > 2 || word.size() != point + 3) return std::nullopt;
  const auto hour_digits = word.substr(0, point);
  const auto minutes = word.substr(point + 1);
  if (!all_digits(hour_digits) || !all_digits(minutes) || minutes.front() > '5') return std::nullopt;
  if (hour_digits.size() == 2 && hour_digits.front() == '0') return std::nullopt;
  const auto hour = std::stoi(std::string(hour_digits));
  if (hour > 23) return std::nullopt;
  return std::to_string(hour) + ":" + std::string(minutes);
}

// The minutes of an hour written as a number of their own ("11 30").
bool minutes_digits(std::string_view word) { return word.size() == 2 && all_digits(word) && word.front() <= '5'; }

// An hour written as a number of its own: one to twelve.
bool hour_digits(std::string_view word) {
  if (word.empty() || word.size() > 2 || !all_digits(word) || word.front() == '0') return false;
  const auto hour = std::stoi(std::string(word));
  return hour >= 1 && hour <= 12;
}

// The hour of a time that names its hour alone, in words, as a person
// writes it ("at seven in the evening", "half past seven"); digits stay
// with "o'clock", "a.m." and "p.m.".
std::string_view hour_in_words(std::string_view word) {
  const auto hour = std::stoi(std::string(word));
  return hour < 10 ? kUnits[static_cast<std::size_t>(hour)] : kTeens[static_cast<std::size_t>(hour - 10)];
}

// The words after an hour alone that make it a time of day: a part of the
// day or an evening ("in the morning", "tonight").
bool part_of_the_day_at(const std::vector<Piece>& pieces, std::size_t at) {
  const auto word = [&](std::size_t i) {
    return at + i < pieces.size() && pieces[at + i].kind == Piece::Kind::word ? std::string_view(pieces[at + i].key)
                                                                              : std::string_view();
  };
  const auto joined = [&](std::size_t i) {
    return at + i < pieces.size() && trailing_punctuation(pieces[at + i].text).empty();
  };
  if (word(0) == "tonight" || word(0) == "tomorrow" || word(0) == "today") return true;
  if (word(0) == "at" && word(1) == "night" && joined(0)) return true;
  return word(0) == "in" && word(1) == "the" && joined(0) && joined(1) &&
         (word(2) == "morning" || word(2) == "afternoon" || word(2) == "evening");
}

// Verbs after which "at" and an hour alone name a time ("the meeting
// starts at 10").
constexpr auto kTimedVerbs = std::to_array<std::string_view>(
    {"start", "starts", "begin", "begins", "open", "opens", "close", "closes", "end", "ends", "leave", "leaves",
     "arrive", "arrives", "land", "lands", "meet", "finish", "finishes"});

// Words after which a sentence goes on past an hour alone ("at 7 and we
// go", "by 5 if we can").
constexpr auto kOnward = std::to_array<std::string_view>({"and", "but", "so", "or", "if", "on", "every"});

// Whether the hour alone at a position, written in digits after a word that
// leads to a time, is a time of day a person writes in words: one to nine
// before a mark, the end, a part of the day or a word that is no count;
// ten to twelve before a part of the day, or after "starts at" and the like
// before a mark or the end.
bool hour_alone_at(const std::vector<Piece>& pieces, std::size_t at) {
  const auto& piece = pieces[at];
  const auto bare = bare_word(piece.text);
  if (!leading_punctuation(piece.text).empty() || !hour_digits(bare)) return false;
  const bool ends =
      !trailing_punctuation(piece.text).empty() || at + 1 == pieces.size() || pieces[at + 1].kind != Piece::Kind::word;
  const bool part_of_day = !ends && part_of_the_day_at(pieces, at + 1);
  if (bare.size() == 2) {
    const bool timed = at >= 2 && pieces[at - 1].key == "at" && pieces[at - 2].kind == Piece::Kind::word &&
                       trailing_punctuation(pieces[at - 2].text).empty() &&
                       index_in(kTimedVerbs, pieces[at - 2].key) >= 0;
    return part_of_day || (ends && timed);
  }
  if (ends || part_of_day) return true;
  // "at 7 and we go", not "at 7 and 30 more": a number after the
  // conjunction makes the hour a count.
  const auto& next = pieces[at + 1].key;
  if (index_in(kOnward, next) < 0) return false;
  if (at + 2 >= pieces.size()) return true;
  const auto after = bare_word(pieces[at + 2].text);
  return after.empty() || (after.front() < '0' || after.front() > '9');
}

// An hour of a range of hours of a day ("between 9 and 11 tomorrow"): the
// hours written as numbers of their own, the part of the day after them.
bool hour_of_a_range_at(const std::vector<Piece>& pieces, std::size_t at) {
  const auto said = [&](std::size_t i, std::string_view word) {
    return i < pieces.size() && pieces[i].kind == Piece::Kind::word && pieces[i].key == word &&
           trailing_punctuation(pieces[i].text).empty();
  };
  const auto hour = [&](std::size_t i, bool last) {
    return i < pieces.size() && pieces[i].kind == Piece::Kind::word && !pieces[i].kept &&
           leading_punctuation(pieces[i].text).empty() && (last || trailing_punctuation(pieces[i].text).empty()) &&
           hour_digits(bare_word(pieces[i].text));
  };
  const auto last_hour = [&](std::size_t i) {
    return hour(i, true) && trailing_punctuation(pieces[i].text).empty() && part_of_the_day_at(pieces, i + 1);
  };
  if (at >= 1 && said(at - 1, "between") && hour(at, false) && said(at + 1, "and")) return last_hour(at + 2);
  return at >= 3 && said(at - 3, "between") && hour(at - 2, false) && said(at - 1, "and") && last_hour(at);
}

// The hour after "half past", "quarter past" or "quarter to".
bool after_a_part_of_the_hour(const std::vector<Piece>& pieces, std::size_t at) {
  if (at < 2) return false;
  const auto& relation = pieces[at - 1];
  const auto& part = pieces[at - 2];
  if (relation.kind != Piece::Kind::word || part.kind != Piece::Kind::word) return false;
  if (!trailing_punctuation(relation.text).empty() || !trailing_punctuation(part.text).empty()) return false;
  return (relation.key == "past" && (part.key == "half" || part.key == "quarter")) ||
         (relation.key == "to" && part.key == "quarter");
}

// A time with its a.m. or p.m. written onto its minutes ("2.15am",
// "2:15pm"), as two words, so that it reads as the time and its part of the
// day written apart do ("2.15 am").
std::vector<Piece> meridiems_apart(std::vector<Piece> pieces) {
  std::vector<Piece> out;
  out.reserve(pieces.size());
  for (auto& piece : pieces) {
    const auto bare = bare_word(piece.text);
    if (piece.kind == Piece::Kind::word && !piece.kept && leading_punctuation(piece.text).empty()) {
      const auto& key = piece.key;
      std::size_t suffix = 0;
      for (const std::string_view meridiem : {"a.m", "p.m", "am", "pm"}) {
        if (key.size() > meridiem.size() && key.ends_with(meridiem)) {
          suffix = meridiem.size();
          break;
        }
      }
      const auto number = bare.substr(0, bare.size() - suffix);
      const auto colon = number.find(':');
      const bool clock =
          suffix > 0 && (clock_with_point(number) ||
                         (colon != std::string_view::npos && colon > 0 && colon <= 2 && number.size() == colon + 3 &&
                          all_digits(number.substr(0, colon)) && all_digits(number.substr(colon + 1))));
      if (clock) {
        const auto trail = piece.text.substr(bare.size());
        out.push_back(word_piece(std::string(number), false));
        out.push_back(word_piece(std::string(bare.substr(number.size())) + trail, false));
        continue;
      }
    }
    out.push_back(std::move(piece));
  }
  return out;
}

}  // namespace

void apply_recognised_times(std::vector<Piece>& pieces) {
  pieces = meridiems_apart(std::move(pieces));
  // The words with the marks after them set aside, so that an hour and its
  // minutes left in words ("seven thirty.") read as they do from a
  // recogniser that writes words only.
  std::vector<Piece> bare = pieces;
  for (auto& piece : bare) {
    if (piece.kind == Piece::Kind::word && leading_punctuation(piece.text).empty()) {
      piece.text = std::string(bare_word(piece.text));
    }
  }
  std::vector<Piece> out;
  out.reserve(pieces.size());
  for (std::size_t at = 0; at < pieces.size();) {
    const auto& piece = pieces[at];
    if (piece.kind != Piece::Kind::word || piece.kept) {
      out.push_back(piece);
      ++at;
      continue;
    }
    const auto lead = leading_punctuation(piece.text);
    const auto trail = trailing_punctuation(piece.text);
    if (where_a_time_stands(pieces, at)) {
      auto time = clock_without_colon(bare_word(piece.text));
      if (!time) time = clock_heard_as_ordinal(bare_word(piece.text));
      if (!time) time = clock_with_point(bare_word(piece.text));
      if (time) {
        out.push_back(word_piece(std::string(lead) + *time + std::string(trail), true));
        ++at;
        continue;
      }
      if (hour_alone_at(pieces, at)) {
        out.push_back(word_piece(
            std::string(lead) + std::string(hour_in_words(bare_word(piece.text))) + std::string(trail), true));
        ++at;
        continue;
      }
      // The hour and its minutes written as two numbers ("until 11 30").
      if (trail.empty() && hour_digits(bare_word(piece.text)) && at + 1 < pieces.size()) {
        const auto& next = pieces[at + 1];
        if (next.kind == Piece::Kind::word && !next.kept && leading_punctuation(next.text).empty() &&
            minutes_digits(bare_word(next.text))) {
          out.push_back(word_piece(std::string(lead) + std::string(bare_word(piece.text)) + ":" +
                                       std::string(bare_word(next.text)) + std::string(trailing_punctuation(next.text)),
                                   true));
          at += 2;
          continue;
        }
      }
    }
    if (hour_of_a_range_at(pieces, at) ||
        (after_a_part_of_the_hour(pieces, at) && leading_punctuation(piece.text).empty() &&
         hour_digits(bare_word(piece.text)))) {
      out.push_back(word_piece(std::string(hour_in_words(bare_word(piece.text))) + std::string(trail), true));
      ++at;
      continue;
    }
    if (const auto said = time_at(bare, at)) {
      // Only a time said in one breath: no mark inside it.
      bool whole = true;
      for (std::size_t i = at; i + 1 < said->end; ++i) whole = whole && trailing_punctuation(pieces[i].text).empty();
      if (whole) {
        out.push_back(word_piece(said->text + std::string(trailing_punctuation(pieces[said->end - 1].text)), true));
        at = said->end;
        continue;
      }
    }
    out.push_back(piece);
    ++at;
  }
  pieces = std::move(out);
}

void apply_recognised_percentages(std::vector<Piece>& pieces) {
  std::vector<Piece> out;
  out.reserve(pieces.size());
  for (std::size_t at = 0; at < pieces.size(); ++at) {
    const auto& piece = pieces[at];
    const bool number = piece.kind == Piece::Kind::word && !piece.kept && trailing_punctuation(piece.text).empty() &&
                        !bare_word(piece.text).empty() &&
                        (bare_word(piece.text).front() >= '0' && bare_word(piece.text).front() <= '9') &&
                        bare_word(piece.text).find_first_not_of("0123456789.,") == std::string_view::npos;
    if (number && at + 1 < pieces.size() && pieces[at + 1].kind == Piece::Kind::word && !pieces[at + 1].kept) {
      const auto& next = pieces[at + 1];
      std::size_t words = next.key == "percent" ? 1 : 0;
      if (next.key == "per" && trailing_punctuation(next.text).empty() && at + 2 < pieces.size() &&
          pieces[at + 2].kind == Piece::Kind::word && pieces[at + 2].key == "cent")
        words = 2;
      if (words > 0 && leading_punctuation(next.text).empty()) {
        const auto& last = pieces[at + words];
        out.push_back(word_piece(piece.text + "%" + std::string(trailing_punctuation(last.text)), true));
        at += words;
        continue;
      }
    }
    out.push_back(piece);
  }
  pieces = std::move(out);
}

void apply_spoken_numbers(std::vector<Piece>& pieces) {
  pieces = hyphens_split(std::move(pieces));
  std::vector<Piece> out;
  out.reserve(pieces.size());
  for (std::size_t at = 0; at < pieces.size();) {
    if (!plain(pieces, at)) {
      out.push_back(pieces[at]);
      ++at;
      continue;
    }
    const auto before = at > 0 ? key(pieces, at - 1) : std::string_view();
    const bool cued = index_in(kYearCues, before) >= 0;
    std::optional<Written> written = date_at(pieces, at);
    if (!written) written = time_at(pieces, at);
    if (!written) written = year_at(pieces, at, cued);
    if (written) {
      out.push_back(word_piece(std::move(written->text), true));
      at = written->end;
      continue;
    }
    if (auto number = number_at(pieces, at)) {
      for (auto& piece : number->pieces) out.push_back(std::move(piece));
      at = number->end;
      continue;
    }
    out.push_back(pieces[at]);
    ++at;
  }
  pieces = std::move(out);
}

}  // namespace velunor::service::text

namespace velunor::service::text {
namespace {

constexpr auto kUnitWords = std::to_array<std::string_view>(
    {"zero", "one",    "two",    "three",    "four",     "five",    "six",     "seven",     "eight",    "nine",
     "ten",  "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"});
constexpr auto kTensWords =
    std::to_array<std::string_view>({"twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"});

// A number of at most two digits, or said in words, at a position: its
// value and where it ends.
std::optional<std::pair<std::int64_t, std::size_t>> small_number_at(const std::vector<Piece>& pieces, std::size_t at) {
  if (at >= pieces.size() || pieces[at].kind != Piece::Kind::word || pieces[at].kept) return std::nullopt;
  const auto& word = pieces[at].key;
  if (!word.empty() && word.size() <= 2 && all_digits(word) && trailing_punctuation(pieces[at].text).empty()) {
    return std::pair(std::stoll(word), at + 1);
  }
  if (auto spoken = spoken_at(pieces, at); spoken && !spoken->ordinal) return std::pair(spoken->value, spoken->end);
  return std::nullopt;
}

// An hour of one to twelve in digits or a word, with whatever marks the
// recogniser put after it.
std::optional<std::int64_t> hour_of(const Piece& piece) {
  if (piece.kind != Piece::Kind::word || piece.kept || !leading_punctuation(piece.text).empty()) return std::nullopt;
  const auto& word = piece.key;
  std::int64_t hour = 0;
  if (!word.empty() && word.size() <= 2 && all_digits(word)) {
    hour = std::stoll(word);
  } else {
    const auto found = std::find(kUnitWords.begin(), kUnitWords.end(), word);
    hour = found == kUnitWords.end() ? 0 : found - kUnitWords.begin();
  }
  return hour >= 1 && hour <= 12 ? std::optional(hour) : std::nullopt;
}

// A whole number below a thousand in words.
std::string below_thousand(std::int64_t value) {
  std::string out;
  if (value >= 100) {
    out = std::string(kUnitWords[static_cast<std::size_t>(value / 100)]) + " hundred";
    value %= 100;
    if (value == 0) return out;
    out += ' ';
  }
  if (value < 20) return out + std::string(kUnitWords[static_cast<std::size_t>(value)]);
  out += kTensWords[static_cast<std::size_t>(value / 10 - 2)];
  if (value % 10 != 0) out += "-" + std::string(kUnitWords[static_cast<std::size_t>(value % 10)]);
  return out;
}

std::string in_words(std::int64_t value) {
  if (value < 1000) return below_thousand(value);
  std::string out;
  for (const auto& [size, name] : {std::pair<std::int64_t, std::string_view>{1'000'000'000, "billion"},
                                   {1'000'000, "million"},
                                   {1000, "thousand"}}) {
    if (value < size) continue;
    out += (out.empty() ? "" : " ") + below_thousand(value / size) + " " + std::string(name);
    value %= size;
  }
  if (value > 0) out += " " + below_thousand(value);
  return out;
}

// A whole number written with digits and maybe the thousands' commas.
std::optional<std::int64_t> whole_number(std::string_view word) {
  std::string digits_only;
  for (std::size_t at = 0; at < word.size(); ++at) {
    const char c = word[at];
    if (c == ',' && at > 0 && (word.size() - at - 1) % 4 == 3) continue;
    if (c < '0' || c > '9') return std::nullopt;
    digits_only += c;
  }
  if (digits_only.empty() || digits_only.size() > 12 || (digits_only.size() > 1 && digits_only.front() == '0'))
    return std::nullopt;
  return std::stoll(digits_only);
}

// The words of a number, a time or a share written in digits; none for
// anything else.
std::optional<std::string> words_of_figure(std::string_view word) {
  if (auto whole = whole_number(word)) return in_words(*whole);
  if (word.ends_with('%')) {
    if (auto share = whole_number(word.substr(0, word.size() - 1))) return in_words(*share) + " percent";
    return std::nullopt;
  }
  const auto colon = word.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 2 || word.size() != colon + 3) return std::nullopt;
  const auto hour = whole_number(word.substr(0, colon));
  const auto minutes = word.substr(colon + 1);
  if (!hour || *hour < 1 || *hour > 23 || !all_digits(minutes)) return std::nullopt;
  const auto minute = std::stoll(std::string(minutes));
  if (minute >= 60) return std::nullopt;
  if (minute == 0) return in_words(*hour) + " o'clock";
  return in_words(*hour) + (minute < 10 ? " oh " : " ") + in_words(minute);
}

}  // namespace

void apply_minutes_past(std::vector<Piece>& pieces) {
  std::vector<Piece> out;
  out.reserve(pieces.size());
  for (std::size_t at = 0; at < pieces.size();) {
    const auto minutes = small_number_at(pieces, at);
    const auto past = minutes ? minutes->second : pieces.size();
    if (minutes && minutes->first >= 1 && minutes->first < 60 && past + 1 < pieces.size() &&
        pieces[past].kind == Piece::Kind::word && pieces[past].key == "past" &&
        trailing_punctuation(pieces[past].text).empty()) {
      const auto& hour_piece = pieces[past + 1];
      if (const auto hour = hour_of(hour_piece)) {
        std::string clock = std::to_string(*hour) + (minutes->first < 10 ? ":0" : ":") +
                            std::to_string(minutes->first) + std::string(trailing_punctuation(hour_piece.text));
        out.push_back(word_piece(std::string(leading_punctuation(pieces[at].text)) + clock, true));
        at = past + 2;
        continue;
      }
    }
    out.push_back(pieces[at]);
    ++at;
  }
  pieces = std::move(out);
}

void write_numbers_in_words(std::vector<Piece>& pieces) {
  for (auto& piece : pieces) {
    if (piece.kind != Piece::Kind::word || piece.kept) continue;
    const auto lead = leading_punctuation(piece.text);
    const auto trail = trailing_punctuation(piece.text);
    const auto figure = bare_word(piece.text);
    if (const auto words = words_of_figure(figure))
      piece = word_piece(std::string(lead) + *words + std::string(trail), false);
  }
}

}  // namespace velunor::service::text
