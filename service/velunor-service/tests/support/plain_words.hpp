#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace velunor::service::testing {

// The words of a text, lower case, without its punctuation; a hyphen parts
// two words. What was said and what was heard are compared so.
inline std::vector<std::string> plain_words(std::string_view text) {
  std::vector<std::string> words(1);
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '\'') {
      words.back().push_back(static_cast<char>(std::tolower(u)));
    } else if (!words.back().empty()) {
      words.emplace_back();
    }
  }
  if (words.back().empty()) words.pop_back();
  return words;
}

// The fewest elements put in, left out or changed that make `a` into `b`:
// words of two texts, or their characters.
template <typename First, typename Second>
std::size_t edit_distance(const First& a, const Second& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const auto above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// A number's words, as it is said ("forty two", "three hundred").
inline std::string spelled_number(long n) {
  static const char* const ones[] = {"zero",     "one",     "two",     "three",     "four",     "five",    "six",
                                     "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
                                     "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
  static const char* const tens[] = {"",      "",      "twenty",  "thirty", "forty",
                                     "fifty", "sixty", "seventy", "eighty", "ninety"};
  if (n < 20) return ones[n];
  if (n < 100) return std::string(tens[n / 10]) + (n % 10 ? " " + std::string(ones[n % 10]) : "");
  if (n < 1000) return std::string(ones[n / 100]) + " hundred" + (n % 100 ? " " + spelled_number(n % 100) : "");
  return spelled_number(n / 1000) + " thousand" + (n % 1000 ? " " + spelled_number(n % 1000) : "");
}

// The ordinal of a number's words ("twenty first").
inline std::string spelled_ordinal(std::string word) {
  static const std::map<std::string, std::string> irregular{
      {"one", "first"},    {"two", "second"}, {"three", "third"},   {"five", "fifth"},
      {"eight", "eighth"}, {"nine", "ninth"}, {"twelve", "twelfth"}};
  const auto space = word.rfind(' ');
  auto last = word.substr(space == std::string::npos ? 0 : space + 1);
  const auto head = space == std::string::npos ? std::string() : word.substr(0, space + 1);
  if (auto found = irregular.find(last); found != irregular.end()) return head + found->second;
  if (last.back() == 'y') return head + last.substr(0, last.size() - 1) + "ieth";
  return head + last + "th";
}

// The words of a text as a speaker said them: lower case, without
// punctuation; numbers, times, sums and shares spelled out; the words a
// recogniser may write either way made one. Two texts that say the same
// words give the same.
inline std::vector<std::string> normalised_words(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    if (std::isdigit(static_cast<unsigned char>(c))) {
      std::size_t end = i;
      while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == ',')) ++end;
      std::string digits;
      for (std::size_t k = i; k < end; ++k)
        if (text[k] != ',') digits += text[k];
      const bool dollars = i > 0 && text[i - 1] == '$';
      std::string spoken = spelled_number(std::stol(digits));
      if ((text[end] == ':' || text[end] == '.') && end + 2 < text.size() &&
          std::isdigit(static_cast<unsigned char>(text[end + 1])) &&
          std::isdigit(static_cast<unsigned char>(text[end + 2]))) {
        const long minutes = std::stol(text.substr(end + 1, 2));
        spoken += minutes == 0 ? "" : minutes < 10 ? " oh " + spelled_number(minutes) : " " + spelled_number(minutes);
        end += 3;
      }
      const auto suffix = text.substr(end, 2);
      if (suffix == "th" || suffix == "st" || suffix == "nd" || suffix == "rd") {
        spoken = spelled_ordinal(spoken);
        end += 2;
      }
      if (text[end] == '%') {
        spoken += " percent";
        ++end;
      }
      if (dollars) spoken += " dollars";
      plain += " " + spoken + " ";
      i = end - 1;
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '\'') {
      plain += c;
    } else {
      plain += ' ';
    }
  }
  static const std::map<std::string, std::string> same{
      {"ok", "okay"}, {"o'clock", "o'clock"}, {"mr", "mister"}, {"cafe", "café"}};
  std::vector<std::string> out;
  std::istringstream in(plain);
  for (std::string word; in >> word;) {
    while (!word.empty() && word.front() == '\'') word.erase(word.begin());
    while (!word.empty() && word.back() == '\'') word.pop_back();
    if (word.empty()) continue;
    if (auto found = same.find(word); found != same.end()) word = found->second;
    out.push_back(word);
  }
  return out;
}

// Where the words `phrase` says stand in `words`, one after another: how
// many times.
inline std::size_t occurrences(const std::vector<std::string>& words, std::string_view phrase) {
  const auto said = plain_words(phrase);
  std::size_t count = 0;
  for (std::size_t at = 0; at + said.size() <= words.size(); ++at)
    if (std::equal(said.begin(), said.end(), words.begin() + static_cast<std::ptrdiff_t>(at))) ++count;
  return count;
}

// Whether a recogniser heard the words said: their normalised words are
// the same, also once a colon or a point between digits is left out, as
// for a time written without its colon ("330" for "3:30") or with a point
// ("7.30").
inline bool heard_right(const std::string& heard, const std::string& said) {
  if (normalised_words(heard) == normalised_words(said)) return true;
  const auto joined = [](const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const bool between_digits = i > 0 && i + 1 < text.size() &&
                                  std::isdigit(static_cast<unsigned char>(text[i - 1])) &&
                                  std::isdigit(static_cast<unsigned char>(text[i + 1]));
      if (!(between_digits && (text[i] == ':' || text[i] == '.'))) out.push_back(text[i]);
    }
    return out;
  };
  return normalised_words(joined(heard)) == normalised_words(joined(said));
}

}  // namespace velunor::service::testing
