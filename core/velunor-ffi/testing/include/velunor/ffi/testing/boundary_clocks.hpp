#pragma once

#include <cstdint>
#include <memory>

#include "velunor/async/test_clock.hpp"
#include "velunor/async/test_wall_clock.hpp"
#include "velunor/ffi/harness/test_objects.hpp"

// The test clocks as the boundary's objects: the harness drives the same
// clock the core runs on.
namespace velunor::ffi::testing {

class BoundaryTestClock final : public harness::TestClockObject {
 public:
  BoundaryTestClock() : clock_(std::make_shared<async::TestClock>()) {}

  void advance(async::Duration by) override { clock_->advance(by); }
  async::Duration now() override { return clock_->now(); }
  std::uint32_t pending_sleepers() override { return clock_->pending_sleepers(); }

  const std::shared_ptr<async::TestClock>& clock() const noexcept { return clock_; }

 private:
  std::shared_ptr<async::TestClock> clock_;
};

class BoundaryTestWallClock final : public harness::TestWallClockObject {
 public:
  explicit BoundaryTestWallClock(std::int64_t milliseconds)
      : clock_(std::make_shared<async::TestWallClock>(milliseconds)) {}

  void set(std::int64_t milliseconds) override { clock_->set(milliseconds); }

  const std::shared_ptr<async::TestWallClock>& clock() const noexcept { return clock_; }

 private:
  std::shared_ptr<async::TestWallClock> clock_;
};

}  // namespace velunor::ffi::testing
