#pragma once

#include <compare>
#include <cstdint>
#include <optional>

namespace velunor::audio {

// A span of capture time: whole seconds and the nanoseconds beyond them
// (0 to 999999999). Capture times are durations since the capture clock's
// origin.
struct Duration {
  std::uint64_t seconds = 0;
  std::uint32_t nanoseconds = 0;

  static Duration from_millis(std::uint64_t millis) noexcept;
  // The length of `frames` frames at `rate` frames per second; a rate of 0
  // counts as 1.
  static Duration of_frames(std::uint64_t frames, std::uint32_t rate) noexcept;
  // Seconds as the shell's clocks give them, to the nearest nanosecond; none
  // unless finite, not negative and below 2^64 seconds. The one way a float
  // becomes a capture time, so that no cast of one can be undefined.
  static std::optional<Duration> from_seconds(double seconds) noexcept;

  // The sum; an overflow of the seconds is a broken invariant.
  Duration plus(Duration other) const;
  // The difference, or zero when `other` is later.
  Duration saturating_minus(Duration other) const noexcept;

  friend auto operator<=>(const Duration&, const Duration&) = default;
};

}  // namespace velunor::audio
