#pragma once

#include <atomic>
#include <cstdint>

#include "velunor/async/wall_clock.hpp"

namespace velunor::async {

// A wall clock that reads whatever a harness set last.
class TestWallClock final : public WallClock {
 public:
  explicit TestWallClock(std::int64_t milliseconds) noexcept : milliseconds_(milliseconds) {}

  void set(std::int64_t milliseconds) noexcept { milliseconds_.store(milliseconds, std::memory_order_release); }
  std::int64_t epoch_milliseconds() const override { return milliseconds_.load(std::memory_order_acquire); }
  // TestWallClock { milliseconds: <n> }
  void write_debug(std::ostream& out) const override;

 private:
  std::atomic<std::int64_t> milliseconds_;
};

// A wall clock frozen at one reading.
class FixedWallClock final : public WallClock {
 public:
  explicit FixedWallClock(std::int64_t milliseconds) noexcept : milliseconds_(milliseconds) {}

  std::int64_t epoch_milliseconds() const override { return milliseconds_; }
  // FixedWallClock { milliseconds: <n> }
  void write_debug(std::ostream& out) const override;

 private:
  const std::int64_t milliseconds_;
};

}  // namespace velunor::async
