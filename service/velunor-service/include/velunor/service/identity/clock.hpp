#pragma once

#include <cstdint>
#include <functional>

namespace velunor::service::identity {

// Milliseconds since 1970-01-01T00:00:00Z: the system's clock, or a test's.
using Clock = std::function<std::int64_t()>;

Clock system_clock();

}  // namespace velunor::service::identity
