#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <iosfwd>
#include <optional>

namespace velunor::async {

// A span of time as whole seconds (unsigned 64-bit) and nanoseconds (below one
// billion). Arithmetic never wraps: the checked forms answer nothing past the
// range, the saturating forms stop at zero or at the largest duration.
class Duration {
 public:
  static constexpr std::uint32_t nanos_per_second = 1'000'000'000;

  constexpr Duration() noexcept = default;
  // Extra nanoseconds carry into the seconds; past the range it saturates.
  static constexpr Duration of(std::uint64_t seconds, std::uint64_t nanoseconds) noexcept {
    const std::uint64_t carry = nanoseconds / nanos_per_second;
    const auto rest = static_cast<std::uint32_t>(nanoseconds % nanos_per_second);
    if (seconds > UINT64_MAX - carry) return max();
    return Duration(seconds + carry, rest);
  }
  static constexpr Duration zero() noexcept { return Duration(); }
  static constexpr Duration max() noexcept { return Duration(UINT64_MAX, nanos_per_second - 1); }
  static constexpr Duration from_seconds(std::uint64_t s) noexcept { return Duration(s, 0); }
  static constexpr Duration from_millis(std::uint64_t ms) noexcept {
    return Duration(ms / 1000, static_cast<std::uint32_t>(ms % 1000) * 1'000'000U);
  }
  static constexpr Duration from_micros(std::uint64_t us) noexcept {
    return Duration(us / 1'000'000, static_cast<std::uint32_t>(us % 1'000'000) * 1000U);
  }
  static constexpr Duration from_nanos(std::uint64_t ns) noexcept { return of(0, ns); }
  // Negative spans are zero.
  template <typename Rep, typename Period>
  static constexpr Duration from_chrono(std::chrono::duration<Rep, Period> d) noexcept {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    return ns <= 0 ? Duration() : from_nanos(static_cast<std::uint64_t>(ns));
  }

  constexpr std::uint64_t seconds() const noexcept { return seconds_; }
  constexpr std::uint32_t subsec_nanos() const noexcept { return nanos_; }
  constexpr bool is_zero() const noexcept { return seconds_ == 0 && nanos_ == 0; }
  // Saturates at the largest count of std::chrono::nanoseconds.
  std::chrono::nanoseconds to_chrono() const noexcept;

  constexpr std::optional<Duration> checked_add(Duration other) const noexcept {
    std::uint64_t s = seconds_;
    std::uint32_t n = nanos_ + other.nanos_;
    if (n >= nanos_per_second) {
      n -= nanos_per_second;
      if (s == UINT64_MAX) return std::nullopt;
      ++s;
    }
    if (s > UINT64_MAX - other.seconds_) return std::nullopt;
    return Duration(s + other.seconds_, n);
  }
  constexpr std::optional<Duration> checked_sub(Duration other) const noexcept {
    if (*this < other) return std::nullopt;
    std::uint64_t s = seconds_ - other.seconds_;
    std::uint32_t n = nanos_;
    if (n < other.nanos_) {
      n += nanos_per_second;
      --s;
    }
    return Duration(s, n - other.nanos_);
  }
  constexpr Duration saturating_add(Duration other) const noexcept { return checked_add(other).value_or(max()); }
  constexpr Duration saturating_sub(Duration other) const noexcept { return checked_sub(other).value_or(Duration()); }

  friend constexpr bool operator==(Duration, Duration) noexcept = default;
  friend constexpr std::strong_ordering operator<=>(Duration a, Duration b) noexcept {
    if (auto c = a.seconds_ <=> b.seconds_; c != 0) return c;
    return a.nanos_ <=> b.nanos_;
  }

 private:
  constexpr Duration(std::uint64_t s, std::uint32_t n) noexcept : seconds_(s), nanos_(n) {}

  std::uint64_t seconds_ = 0;
  std::uint32_t nanos_ = 0;
};

// The compact debug form: "1.5s", "250ms", "1.000001ms", "12µs", "0ns".
std::ostream& operator<<(std::ostream& out, Duration d);

}  // namespace velunor::async
