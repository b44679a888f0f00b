#pragma once

// The runtimes a test waits for at its end (velunor_test_join_cores), kept
// apart from the rest of the test's way into the core so that a program over
// the product core library, which has no test harness, waits for its cores
// the same way.
#include <memory>

#include "velunor/async/core_runtime.hpp"

namespace VelunorCore::testing {

// Remembers the runtime until the next velunor_test_join_cores.
void watchRuntime(std::shared_ptr<velunor::async::CoreRuntime> runtime);

}  // namespace VelunorCore::testing
