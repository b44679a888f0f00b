#include "velunor/protocol/identity/timestamp.hpp"

#include <string_view>

namespace velunor::protocol::identity {
namespace {

// The signed decimal at [first, first + count) of the characters, or 0 when
// it lies beyond the end or is not a number (a valid value has neither).
std::int64_t field(std::u16string_view chars, std::size_t first, std::size_t count) {
  if (first + count > chars.size()) return 0;
  std::int64_t value = 0;
  for (std::size_t i = first; i < first + count; ++i) {
    const char16_t c = chars[i];
    if (c < u'0' || c > u'9') return 0;
    value = value * 10 + static_cast<std::int64_t>(c - u'0');
  }
  return value;
}

// Days from 1970-01-01 to the civil date, with the year taken to begin on
// 1 March so that the leap day is the last day of its year.
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
  const std::int64_t y = month <= 2 ? year - 1 : year;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t shifted_month = month > 2 ? month - 3 : month + 9;
  const std::int64_t doy = (153 * shifted_month + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

std::int64_t epoch_milliseconds(const generated::Timestamp& timestamp) {
  // A valid value is ASCII, so each code unit is one character.
  const std::u16string_view chars = timestamp.value().units;
  const std::int64_t year = field(chars, 0, 4);
  const std::int64_t month = field(chars, 5, 2);
  const std::int64_t day = field(chars, 8, 2);
  const std::int64_t hour = field(chars, 11, 2);
  const std::int64_t minute = field(chars, 14, 2);
  const std::int64_t second = field(chars, 17, 2);
  const std::int64_t millis = chars.size() >= 24 ? field(chars, 20, 3) : 0;
  const std::int64_t days = days_from_civil(year, month, day);
  return (days * 86400 + hour * 3600 + minute * 60 + second) * 1000 + millis;
}

}  // namespace velunor::protocol::identity
