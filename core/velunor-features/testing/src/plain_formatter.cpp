#include "velunor/features/testing/plain_formatter.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <string_view>

namespace velunor::features::testing {

namespace {

std::chrono::year_month_day civil(std::int64_t epoch_milliseconds) {
  const std::chrono::sys_time<std::chrono::milliseconds> at{std::chrono::milliseconds(epoch_milliseconds)};
  return std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(at));
}

char folded(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool digit(char c) { return c >= '0' && c <= '9'; }

// The digit run starting at `at`, without leading zeros.
std::string_view digits(const std::string& text, std::size_t& at) {
  const std::size_t start = at;
  while (at < text.size() && digit(text[at])) ++at;
  std::string_view run(text.data() + start, at - start);
  while (run.size() > 1 && run.front() == '0') run.remove_prefix(1);
  return run;
}

}  // namespace

bool before_numerically(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      const auto x = digits(a, i);
      const auto y = digits(b, j);
      if (x.size() != y.size()) return x.size() < y.size();
      if (x != y) return x < y;
      continue;
    }
    const char x = folded(a[i++]);
    const char y = folded(b[j++]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  return a.size() - i < b.size() - j;
}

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

std::vector<std::uint32_t> PlainFormatter::order(const std::vector<std::string>& texts, ports::Collation collation) {
  {
    std::lock_guard lock(mutex_);
    collations_.push_back(collation);
    if (fixed_) return *fixed_;
  }
  std::vector<std::uint32_t> positions(texts.size());
  std::iota(positions.begin(), positions.end(), 0U);
  std::ranges::stable_sort(positions,
                           [&](std::uint32_t x, std::uint32_t y) { return before_numerically(texts[x], texts[y]); });
  return positions;
}

void PlainFormatter::answer_order_with(std::vector<std::uint32_t> positions) {
  std::lock_guard lock(mutex_);
  fixed_ = std::move(positions);
}

std::vector<ports::Collation> PlainFormatter::collations() const {
  std::lock_guard lock(mutex_);
  return collations_;
}

}  // namespace velunor::features::testing
