#include "velunor/protocol/text/code_units.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <cstdint>

#include "text/white_space.hpp"
#include "velunor/protocol/text/utf16.hpp"

namespace velunor::protocol::text::code_units {
namespace {

using detail::is_white_space;

bool is_high(char16_t u) noexcept { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(char16_t u) noexcept { return u >= 0xDC00 && u <= 0xDFFF; }

std::u16string_view trim_view(std::u16string_view units) noexcept {
  std::size_t begin = 0;
  std::size_t end = units.size();
  while (begin < end && is_white_space(units[begin])) ++begin;
  while (end > begin && is_white_space(units[end - 1])) --end;
  return units.substr(begin, end - begin);
}

// NFKC, full lower-case mapping, NFKC again, of units without unpaired
// surrogates, appended to out.
void append_folded(std::u16string& out, std::u16string_view run) {
  if (run.empty()) return;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  if (U_FAILURE(status)) {
    out.append(run);  // no Unicode data: keep the text rather than lose it
    return;
  }
  icu::UnicodeString folded =
      nfkc->normalize(icu::UnicodeString(false, run.data(), static_cast<int32_t>(run.size())), status);
  // The root locale: no language's special casing, never the process locale.
  folded.toLower(icu::Locale::getRoot());
  folded = nfkc->normalize(folded, status);
  if (U_FAILURE(status)) {
    out.append(run);
    return;
  }
  out.append(folded.getBuffer(), static_cast<std::size_t>(folded.length()));
}

constexpr std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) noexcept {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

constexpr bool is_leap(std::int64_t y) noexcept { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

template <class Char>
std::optional<double> parse_instant(std::basic_string_view<Char> s) noexcept {
  if (s.size() != 20 && s.size() != 24) return std::nullopt;
  const bool long_form = s.size() == 24;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char expected = '0';
    if (i == 4 || i == 7) expected = '-';
    if (i == 10) expected = 'T';
    if (i == 13 || i == 16) expected = ':';
    if (i == 19 && long_form) expected = '.';
    if (i == s.size() - 1) expected = 'Z';
    const auto c = static_cast<std::uint32_t>(s[i]);
    if (expected == '0' ? (c < '0' || c > '9') : c != static_cast<std::uint32_t>(expected)) {
      return std::nullopt;
    }
  }
  auto number = [&](std::size_t at, std::size_t digits) {
    std::int64_t v = 0;
    for (std::size_t i = at; i < at + digits; ++i) v = v * 10 + (static_cast<std::int64_t>(s[i]) - '0');
    return v;
  };
  const std::int64_t year = number(0, 4), month = number(5, 2), day = number(8, 2);
  const std::int64_t hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  const std::int64_t millis = long_form ? number(20, 3) : 0;
  constexpr std::int64_t month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return std::nullopt;
  const std::int64_t days_in_month = month_days[month - 1] + (month == 2 && is_leap(year) ? 1 : 0);
  if (day < 1 || day > days_in_month || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  const std::int64_t seconds = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return static_cast<double>(seconds * 1000 + millis);
}

}  // namespace

bool well_formed(std::u16string_view units) noexcept { return protocol::text::is_well_formed_utf16(units); }

std::size_t scalar_count(std::u16string_view units) noexcept {
  std::size_t count = 0;
  for (std::size_t i = 0; i < units.size(); ++i, ++count) {
    if (is_high(units[i]) && i + 1 < units.size() && is_low(units[i + 1])) ++i;
  }
  return count;
}

std::size_t utf8_length(std::u16string_view units) noexcept {
  std::size_t length = 0;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (is_high(u) && i + 1 < units.size() && is_low(units[i + 1])) {
      length += 4;
      ++i;
    } else if (u < 0x80) {
      length += 1;
    } else if (u < 0x800) {
      length += 2;
    } else {
      length += 3;  // the rest of the plane, and U+FFFD for a lone surrogate
    }
  }
  return length;
}

std::u16string trim(std::u16string_view units) { return std::u16string(trim_view(units)); }

std::u16string normalize(std::u16string_view units) {
  std::u16string folded;
  folded.reserve(units.size());
  std::size_t run_begin = 0;
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (is_high(units[i]) && i + 1 < units.size() && is_low(units[i + 1])) {
      ++i;
    } else if (is_high(units[i]) || is_low(units[i])) {
      // An unpaired surrogate stays where it was, between normalised runs.
      append_folded(folded, units.substr(run_begin, i - run_begin));
      folded.push_back(units[i]);
      run_begin = i + 1;
    }
  }
  append_folded(folded, units.substr(run_begin));

  std::u16string collapsed;
  collapsed.reserve(folded.size());
  bool in_space = false;
  for (char16_t u : folded) {
    if (is_white_space(u)) {
      if (!in_space) collapsed.push_back(u' ');
      in_space = true;
    } else {
      collapsed.push_back(u);
      in_space = false;
    }
  }
  return std::u16string(trim_view(collapsed));
}

std::optional<double> instant(std::u16string_view units) noexcept { return parse_instant(units); }

std::optional<double> instant(std::string_view text) noexcept { return parse_instant(text); }

}  // namespace velunor::protocol::text::code_units
