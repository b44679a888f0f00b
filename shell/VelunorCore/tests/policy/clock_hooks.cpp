// Reaches the clock behind a handle as the exports do.
#include "policy/clock_hooks.h"

#include <memory>

#include "velunor/ffi/object_cell.hpp"
#include "velunor/ffi/testing/boundary_clocks.hpp"

extern "C" uint32_t velunor_test_clock_advance_and_settle(uint64_t clock, uint64_t by_ms) {
  const auto& held = velunor::ffi::object_at<std::shared_ptr<velunor::ffi::harness::TestClockObject>>(clock);
  const auto& made = dynamic_cast<const velunor::ffi::testing::BoundaryTestClock&>(*held);
  return made.clock()->advance_and_settle(velunor::async::Duration::from_millis(by_ms));
}
