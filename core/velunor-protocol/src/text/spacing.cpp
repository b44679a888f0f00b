#include "velunor/protocol/text/spacing.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "velunor/protocol/text/measures.hpp"
#include "velunor/protocol/text/utf8_scalars.hpp"

namespace velunor::protocol::text::spacing {

namespace {

using utf8_scalars::decode;
using utf8_scalars::is_whitespace;

constexpr std::array<char32_t, 15> closers = {U'!', U'%', U'\'', U')',      U',',      U'.',      U':',     U';',
                                              U'?', U']', U'}',  U'\u2019', U'\u201D', U'\u2026', U'\u00BB'};
constexpr std::array<char32_t, 12> openers = {U'#', U'$',      U'(',      U'/',      U'@',      U'[',
                                              U'{', U'\u00A1', U'\u00AB', U'\u00BF', U'\u2018', U'\u201C'};
// Openers that also set a following word apart from the word before them.
constexpr std::array<char32_t, 5> opening_marks = {U'\u2018', U'\u201C', U'\u00A1', U'\u00AB', U'\u00BF'};
// U+2012 (figure dash) joins numbers, not words, and is left out.
constexpr std::array<char32_t, 5> dashes = {U'-', U'\u2010', U'\u2011', U'\u2013', U'\u2014'};

constexpr std::array<std::pair<char32_t, char32_t>, 14> unspaced_ranges = {{
    {0x0E00, 0x0EFF},
    {0x1000, 0x109F},
    {0x1780, 0x17FF},
    {0x19E0, 0x19FF},
    {0x2E80, 0x2FFF},
    {0x3001, 0x30FF},
    {0x3190, 0x31FF},
    {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},
    {0xA9E0, 0xA9FF},
    {0xAA60, 0xAA7F},
    {0xF900, 0xFAFF},
    {0xFF00, 0xFFEF},
    {0x20000, 0x3FFFF},
}};

template <std::size_t N>
constexpr bool among(const std::array<char32_t, N>& set, char32_t c) noexcept {
  return std::find(set.begin(), set.end(), c) != set.end();
}

constexpr bool is_straight_quote(char32_t c) noexcept { return c == U'"' || c == U'\''; }

}  // namespace

bool unspaced(char32_t scalar) noexcept {
  return std::any_of(unspaced_ranges.begin(), unspaced_ranges.end(),
                     [scalar](const auto& range) { return scalar >= range.first && scalar <= range.second; });
}

std::optional<bool> end_joins(std::string_view text) {
  const std::vector<char32_t> scalars = decode(text);
  if (scalars.empty()) {
    return std::nullopt;
  }
  const char32_t last = scalars.back();
  const std::optional<char32_t> previous =
      scalars.size() > 1 ? std::optional<char32_t>(scalars[scalars.size() - 2]) : std::nullopt;
  const bool set_off = !previous || is_whitespace(*previous);
  if (is_whitespace(last) || among(openers, last) || unspaced(last)) {
    return true;
  }
  if (is_straight_quote(last)) {
    // An opening quote: at the start, after a space or after an opener.
    return set_off || among(openers, *previous);
  }
  if (among(dashes, last)) {
    // A dash attached to a word.
    return !set_off;
  }
  return false;
}

std::optional<bool> start_sets_apart(std::string_view text) {
  const std::vector<char32_t> scalars = decode(text);
  if (scalars.empty()) {
    return std::nullopt;
  }
  const char32_t first = scalars.front();
  if (unspaced(first)) {
    return false;
  }
  if (is_letter_or_number(first) || among(opening_marks, first)) {
    return true;
  }
  return first == U'"' && scalars.size() > 1 && is_letter_or_number(scalars[1]);
}

std::string fit_leading(std::string_view text, std::optional<bool> before_joins) {
  const std::vector<char32_t> scalars = decode(text);
  if (scalars.empty() || !before_joins) {
    return std::string(text);
  }
  const char32_t first = scalars.front();
  const std::optional<char32_t> second = scalars.size() > 1 ? std::optional<char32_t>(scalars[1]) : std::nullopt;
  if (first == U' ' && second && !is_whitespace(*second)) {
    // One space in front of a word.
    return *before_joins ? std::string(text.substr(1)) : std::string(text);
  }
  if (*before_joins) {
    return std::string(text);
  }
  const bool keeps = is_whitespace(first) || among(closers, first) || unspaced(first) ||
                     (first == U'"' && (!second || is_whitespace(*second) || among(closers, *second)));
  return keeps ? std::string(text) : " " + std::string(text);
}

std::string fit_trailing(std::string_view text, std::optional<bool> after_sets_apart) {
  if (!after_sets_apart) {
    return std::string(text);
  }
  if (text.size() > 1 && text.back() == ' ') {
    const std::vector<char32_t> scalars = decode(text.substr(0, text.size() - 1));
    if (!scalars.empty() && !is_whitespace(scalars.back())) {
      return *after_sets_apart ? std::string(text) : std::string(text.substr(0, text.size() - 1));
    }
  }
  if (*after_sets_apart && end_joins(text) == false) {
    return std::string(text) + " ";
  }
  return std::string(text);
}

}  // namespace velunor::protocol::text::spacing
