#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velunor::features::ports {

enum class DateStyle : std::uint8_t { weekdayDayMonth, dayMonthAbbreviatedTime, dayMonth, dayMonthYear };

enum class Collation : std::uint8_t { caseInsensitiveNumeric, caseInsensitive };

// Port (implemented by the shell): numbers, dates and durations in the user's
// locale, and texts in the user's collation order.
class Formatter {
 public:
  virtual ~Formatter() = default;
  virtual std::string debug_form() const = 0;

  virtual std::string integer(std::int64_t value) = 0;
  virtual std::string date(std::int64_t epoch_milliseconds, DateStyle style) = 0;
  virtual std::int32_t year(std::int64_t epoch_milliseconds) = 0;
  virtual std::string elapsed(std::uint64_t seconds) = 0;
  // The positions of `texts` in display order. The answer is the shell's and
  // is not checked here (see context::ordered).
  virtual std::vector<std::uint32_t> order(const std::vector<std::string>& texts, Collation collation) = 0;
};

}  // namespace velunor::features::ports
