#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace VelunorPlatform {

// Keeps a cause that repeats from filling the log: a message of one cause
// is let through at most once per interval, and the next one let through
// says how many were held back meanwhile. Any thread.
class RepeatingCauses {
 public:
  using Clock = std::chrono::steady_clock;
  explicit RepeatingCauses(Clock::duration interval = std::chrono::minutes(1)) : interval_(interval) {}

  // How many messages of this cause were held back since the last one let
  // through, when this one is to be written at `now`; nothing when it is
  // held back too.
  std::optional<std::size_t> admit(const std::string& cause, Clock::time_point now);

 private:
  struct Seen {
    Clock::time_point written;
    std::size_t heldBack = 0;
  };
  Clock::duration interval_;
  std::mutex mutex_;
  std::map<std::string, Seen, std::less<>> seen_;
};

}  // namespace VelunorPlatform
