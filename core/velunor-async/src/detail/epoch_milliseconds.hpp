#pragma once

#include <cstdint>

namespace velunor::async::detail {

// A system time reading (whole seconds since the epoch, possibly negative, and
// nanoseconds in [0, 1e9) added to them) in whole milliseconds: dropping the
// rest towards zero after the epoch and away from zero before it, saturating.
std::int64_t epoch_milliseconds_of(std::int64_t seconds, std::int64_t nanoseconds);

}  // namespace velunor::async::detail
