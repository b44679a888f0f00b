#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <expected>

#include "VelunorShellSupport/cancellation_error.hpp"

namespace VelunorShellSupport {

// The shell client's monotonic time and its waits.
class ClientClock {
 public:
  virtual ~ClientClock() = default;

  virtual std::chrono::nanoseconds now() const = 0;
  // Waits for the duration; fails when the calling task is or becomes
  // cancelled.
  virtual boost::asio::awaitable<std::expected<void, CancellationError>> sleep(std::chrono::nanoseconds duration) = 0;
};

// The wall clock.
class WallClock {
 public:
  virtual ~WallClock() = default;

  // Milliseconds since 1970-01-01 00:00 UTC.
  virtual std::int64_t epochMilliseconds() const = 0;
};

}  // namespace VelunorShellSupport
