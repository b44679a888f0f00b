#pragma once

#include <cstdint>
#include <memory>

#include "velunor/async/duration.hpp"

// The clocks a test harness makes across the boundary and hands back in a
// core's test block. Only the testing core library implements them; the
// product core refuses to make one.
namespace velunor::ffi::harness {

// A manual clock: time moves only when the harness advances it.
class TestClockObject {
 public:
  virtual ~TestClockObject() = default;
  virtual void advance(async::Duration by) = 0;
  virtual async::Duration now() = 0;
  // Sleeps waiting on the clock, saturated at the largest u32.
  virtual std::uint32_t pending_sleepers() = 0;
};

// A wall clock the harness sets.
class TestWallClockObject {
 public:
  virtual ~TestWallClockObject() = default;
  virtual void set(std::int64_t milliseconds) = 0;
};

// The constructors the boundary calls; without the test harness they throw
// "velunor: test harness not built".
std::shared_ptr<TestClockObject> make_test_clock();
std::shared_ptr<TestWallClockObject> make_test_wall_clock(std::int64_t milliseconds);

}  // namespace velunor::ffi::harness
