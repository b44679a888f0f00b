#include "velunor/async/wall_clock.hpp"

#include <fmt/format.h>

namespace velunor::async::wall_clock {

std::string utc_date(std::int64_t epoch_milliseconds) {
  constexpr std::int64_t ms_per_day = 86'400'000;
  std::int64_t days = epoch_milliseconds / ms_per_day;
  if (epoch_milliseconds % ms_per_day < 0) --days;  // floor division
  // Days to civil date over 400-year eras of 146097 days.
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t year = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  if (month <= 2) ++year;
  if (year < 0) return fmt::format("-{:04}-{:02}-{:02}", -year, month, day);
  return fmt::format("{:04}-{:02}-{:02}", year, month, day);
}

}  // namespace velunor::async::wall_clock
