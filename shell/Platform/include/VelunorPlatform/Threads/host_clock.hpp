#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>

namespace VelunorPlatform {

// The host's time: every wait of the shell goes through one of these, so
// that tests drive time by hand.
class HostClock {
 public:
  virtual ~HostClock() = default;

  // Continuous monotonic host time; it counts on while the machine sleeps.
  virtual std::uint64_t hostNanoseconds() const = 0;
  // Wall time, milliseconds since the Unix epoch.
  virtual std::int64_t wallMilliseconds() const = 0;
  // Waits for the duration, resuming on the executor: true when the time
  // passed, false when the wait was cancelled (which ends it at once).
  virtual boost::asio::awaitable<bool> sleep(boost::asio::any_io_executor executor,
                                             std::chrono::nanoseconds duration) = 0;
};

// The clock's host time as a duration, clamped to the largest signed 64-bit
// count of nanoseconds: the time base of captured sound.
std::chrono::nanoseconds hostTime(const HostClock& clock);

// The machine's own clocks, for the running program.
class RealTimeHostClock final : public HostClock {
 public:
  std::uint64_t hostNanoseconds() const override;
  std::int64_t wallMilliseconds() const override;
  boost::asio::awaitable<bool> sleep(boost::asio::any_io_executor executor, std::chrono::nanoseconds duration) override;
};

}  // namespace VelunorPlatform
