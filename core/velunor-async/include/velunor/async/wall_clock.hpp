#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace velunor::async {

// Wall time, for times that are stored or sent.
class WallClock {
 public:
  virtual ~WallClock() = default;

  // Milliseconds since the Unix epoch; negative before it.
  virtual std::int64_t epoch_milliseconds() const = 0;
  virtual void write_debug(std::ostream& out) const = 0;
};

std::ostream& operator<<(std::ostream& out, const WallClock& clock);

// The production wall clock over the system time.
class SystemWallClock final : public WallClock {
 public:
  // Whole milliseconds (the rest dropped, towards zero after the epoch and away
  // from it before), saturating at the ends of the signed 64-bit range.
  std::int64_t epoch_milliseconds() const override;
  // SystemWallClock
  void write_debug(std::ostream& out) const override;
};

namespace wall_clock {

// The proleptic Gregorian UTC date "YYYY-MM-DD" of a time in milliseconds
// since the Unix epoch (negative values are before 1970).
std::string utc_date(std::int64_t epoch_milliseconds);

}  // namespace wall_clock
}  // namespace velunor::async
