#pragma once

#include <optional>

#include "velunor/async/duration.hpp"

namespace velunor::async::detail {

// The next timer wait of a system-clock sleep that started towards `target`:
// the remaining time, at most one second; nothing once `now` has reached it.
std::optional<Duration> next_slice(Duration now, Duration target);

}  // namespace velunor::async::detail
