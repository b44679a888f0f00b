#pragma once

// The one wait of the core's tests through the binding. It blocks on the
// change notifier of the testing core library, which the core's test objects
// tell (the scripted server, the test clock, the live tap and its probes),
// and the watched folders; the shell's test ports are routed to it.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <source_location>

#include "ports/told_changes.hpp"
#include "velunor/async/changes.hpp"

namespace VelunorCore::testing {

namespace detail {

inline void tellTheCore() { ::velunor::async::test_changes().notify(); }
// Routed before any test runs.
inline const bool shellTellsTheCore = (routeChanges(&tellTheCore), true);

}  // namespace detail

// Waits until `done` holds, re-checking it at each change told; the limit
// only ends a test that already failed.
inline void waitUntil(const std::function<bool()>& done,
                      const std::source_location where = std::source_location::current()) {
  ASSERT_TRUE(::velunor::async::test_changes().wait_until_for(done, std::chrono::seconds(30)))
      << "waited at " << where.file_name() << ":" << where.line();
}

}  // namespace VelunorCore::testing
