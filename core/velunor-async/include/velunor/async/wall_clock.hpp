#pragma once

#include <cstdint>
#include <string>

namespace velunor::async::wall_clock {

// The proleptic Gregorian UTC date "YYYY-MM-DD" of a time in milliseconds
// since the Unix epoch (negative values are before 1970).
std::string utc_date(std::int64_t epoch_milliseconds);

}  // namespace velunor::async::wall_clock
