#pragma once

#include <chrono>

namespace velunor::async {

// How long a test waits for something that a passing run sees almost at
// once before it fails. Long, so that a machine busy with other builds, or
// stalled for a while, is never taken for a fault; short enough that a
// broken run still ends well inside its shard's time-out.
inline constexpr std::chrono::seconds test_safety_limit{60};

}  // namespace velunor::async
