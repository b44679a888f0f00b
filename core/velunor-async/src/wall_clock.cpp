#include "velunor/async/wall_clock.hpp"

#include <time.h>

#include <fmt/format.h>

#include <cstdlib>
#include <limits>
#include <ostream>

#include "detail/epoch_milliseconds.hpp"

namespace velunor::async {

std::ostream& operator<<(std::ostream& out, const WallClock& clock) {
  clock.write_debug(out);
  return out;
}

namespace detail {

std::int64_t epoch_milliseconds_of(std::int64_t seconds, std::int64_t nanoseconds) {
  // With nanoseconds in [0, 1e9) the floor of the total in milliseconds is
  // seconds * 1000 + nanoseconds / 1e6: towards zero after the epoch, away
  // from zero before it.
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  std::int64_t ms = 0;
  if (__builtin_mul_overflow(seconds, 1000, &ms)) return seconds < 0 ? min : max;
  if (__builtin_add_overflow(ms, nanoseconds / 1'000'000, &ms)) return max;
  return ms;
}

}  // namespace detail

std::int64_t SystemWallClock::epoch_milliseconds() const {
  timespec ts{};
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0) std::abort();
  return detail::epoch_milliseconds_of(ts.tv_sec, ts.tv_nsec);
}

void SystemWallClock::write_debug(std::ostream& out) const { out << "SystemWallClock"; }

namespace wall_clock {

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

}  // namespace wall_clock
}  // namespace velunor::async
