#include "velunor/features/testing/plain_formatter.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <chrono>
#include <numeric>
#include <string_view>


namespace velunor::features::testing {

namespace {

std::chrono::year_month_day civil(std::int64_t epoch_milliseconds) {
  const std::chrono::sys_time<std::chrono::milliseconds> at{std::chrono::milliseconds(epoch_milliseconds)};
  return std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(at));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Letters without case, digit runs by value (leading zeros ignored).
bool numeric_less(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (is_digit(a[i]) && is_digit(b[j])) {
      const std::size_t a_start = i;
      const std::size_t b_start = j;
      while (i < a.size() && is_digit(a[i])) ++i;
      while (j < b.size() && is_digit(b[j])) ++j;
      std::string_view x = a.substr(a_start, i - a_start);
      std::string_view y = b.substr(b_start, j - b_start);
      while (x.size() > 1 && x.front() == '0') x.remove_prefix(1);
      while (y.size() > 1 && y.front() == '0') y.remove_prefix(1);
      if (x.size() != y.size()) return x.size() < y.size();
      if (x != y) return x < y;
      continue;
    }
    const auto x = std::tolower(static_cast<unsigned char>(a[i]));
    const auto y = std::tolower(static_cast<unsigned char>(b[j]));
    if (x != y) return x < y;
    ++i;
    ++j;
  }
  return a.size() - i < b.size() - j;
}

}  // namespace

std::string PlainFormatter::integer(std::int64_t value) { return std::to_string(value); }

std::string PlainFormatter::date(std::int64_t epoch_milliseconds, ports::DateStyle) {
  const auto day = civil(epoch_milliseconds);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                static_cast<unsigned>(day.day()));
  return text;
}

std::int32_t PlainFormatter::year(std::int64_t epoch_milliseconds) {
  return static_cast<std::int32_t>(static_cast<int>(civil(epoch_milliseconds).year()));
}

std::string PlainFormatter::elapsed(std::uint64_t seconds) { return std::to_string(seconds); }

std::vector<std::uint32_t> PlainFormatter::order(const std::vector<std::string>& texts, ports::Collation) {
  std::vector<std::uint32_t> positions(texts.size());
  std::iota(positions.begin(), positions.end(), 0U);
  std::ranges::stable_sort(positions, [&](std::uint32_t x, std::uint32_t y) { return numeric_less(texts[x], texts[y]); });
  return positions;
}

}  // namespace velunor::features::testing
