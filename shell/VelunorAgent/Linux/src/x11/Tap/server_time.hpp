#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace VelunorAgent::Linux {

// The X server stamps each event with its own clock in milliseconds, 32
// bits wide. The host time of an event is that stamp unwrapped and moved by
// the distance between the two clocks, measured at the first event: events
// read late keep the times they happened at, and later events never map
// before earlier ones.
class ServerTime {
 public:
  using Clock = std::chrono::steady_clock;

  Clock::time_point hostTime(std::uint32_t serverMilliseconds, Clock::time_point now) noexcept {
    if (!last_) {
      offset_ = std::chrono::duration_cast<Clock::duration>(now.time_since_epoch()) -
                std::chrono::milliseconds(serverMilliseconds);
    } else if (serverMilliseconds<*last_&& * last_ - serverMilliseconds> 0x80000000u) {
      wraps_ += 1;  // about every 49.7 days
    } else if (serverMilliseconds < *last_) {
      // An event stamped before the one already seen: no wrap, just order.
      return at(serverMilliseconds);
    }
    last_ = serverMilliseconds;
    return at(serverMilliseconds);
  }

 private:
  Clock::time_point at(std::uint32_t serverMilliseconds) const noexcept {
    const auto unwrapped = std::chrono::milliseconds((std::int64_t{wraps_} << 32) + serverMilliseconds);
    return Clock::time_point(offset_ + unwrapped);
  }

  std::optional<std::uint32_t> last_;
  std::int64_t wraps_ = 0;
  Clock::duration offset_{};
};

}  // namespace VelunorAgent::Linux
