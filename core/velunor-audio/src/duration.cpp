#include "velunor/audio/duration.hpp"

#include <algorithm>
#include <cmath>

#include "velunor/audio/broken_invariant.hpp"

namespace velunor::audio {
namespace {

constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;

}  // namespace

Duration Duration::from_millis(std::uint64_t millis) noexcept {
  return {millis / 1000, static_cast<std::uint32_t>((millis % 1000) * 1'000'000)};
}

Duration Duration::of_frames(std::uint64_t frames, std::uint32_t rate) noexcept {
  const std::uint64_t per_second = std::max<std::uint32_t>(rate, 1);
  // Nanoseconds from the remainder alone, so that no product can overflow.
  const std::uint64_t rest = frames % per_second;
  return {frames / per_second, static_cast<std::uint32_t>(rest * kNanosPerSecond / per_second)};
}

std::optional<Duration> Duration::from_seconds(double seconds) noexcept {
  // 2^64: the first whole count of seconds that does not fit.
  constexpr double kLimit = 18446744073709551616.0;
  if (!std::isfinite(seconds) || seconds < 0.0 || seconds >= kLimit) return std::nullopt;
  const double whole = std::floor(seconds);
  auto secs = static_cast<std::uint64_t>(whole);
  // Below 1e9 + 0.5 before rounding, so the cast is defined.
  auto nanos = static_cast<std::uint64_t>(std::llround((seconds - whole) * static_cast<double>(kNanosPerSecond)));
  if (nanos >= kNanosPerSecond) {
    if (secs == UINT64_MAX) return std::nullopt;
    ++secs;
    nanos -= kNanosPerSecond;
  }
  return Duration{secs, static_cast<std::uint32_t>(nanos)};
}

Duration Duration::plus(Duration other) const {
  std::uint64_t nanos = std::uint64_t{nanoseconds} + other.nanoseconds;
  std::uint64_t carry = nanos / kNanosPerSecond;
  std::uint64_t secs = 0;
  if (__builtin_add_overflow(seconds, other.seconds, &secs) || __builtin_add_overflow(secs, carry, &secs)) {
    broken_invariant("overflow when adding durations");
  }
  return {secs, static_cast<std::uint32_t>(nanos % kNanosPerSecond)};
}

Duration Duration::saturating_minus(Duration other) const noexcept {
  if (*this <= other) {
    return {};
  }
  if (nanoseconds >= other.nanoseconds) {
    return {seconds - other.seconds, nanoseconds - other.nanoseconds};
  }
  return {seconds - other.seconds - 1, static_cast<std::uint32_t>(nanoseconds + kNanosPerSecond - other.nanoseconds)};
}

}  // namespace velunor::audio
