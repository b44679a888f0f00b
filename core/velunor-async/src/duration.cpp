#include "velunor/async/duration.hpp"

#include <limits>
#include <ostream>
#include <string>

namespace velunor::async {

std::chrono::nanoseconds Duration::to_chrono() const noexcept {
  constexpr auto max = std::numeric_limits<std::chrono::nanoseconds::rep>::max();
  constexpr std::uint64_t max_seconds = static_cast<std::uint64_t>(max) / nanos_per_second;
  if (seconds_ > max_seconds) return std::chrono::nanoseconds(max);
  const auto total = static_cast<std::chrono::nanoseconds::rep>(seconds_) * nanos_per_second;
  if (total > max - nanos_) return std::chrono::nanoseconds(max);
  return std::chrono::nanoseconds(total + nanos_);
}

namespace {

// `whole` followed by the fraction `part / scale` with trailing zeros dropped.
void write_decimal(std::ostream& out, std::uint64_t whole, std::uint32_t part, std::uint32_t scale, const char* unit) {
  out << whole;
  if (part != 0) {
    std::string digits;
    for (std::uint32_t s = scale / 10; s > 0; s /= 10) {
      digits.push_back(static_cast<char>('0' + (part / s) % 10));
    }
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    out << '.' << digits;
  }
  out << unit;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, Duration d) {
  const std::uint32_t n = d.subsec_nanos();
  if (d.seconds() > 0) {
    write_decimal(out, d.seconds(), n, Duration::nanos_per_second, "s");
  } else if (n >= 1'000'000) {
    write_decimal(out, n / 1'000'000, n % 1'000'000, 1'000'000, "ms");
  } else if (n >= 1'000) {
    write_decimal(out, n / 1'000, n % 1'000, 1'000, "µs");
  } else {
    out << n << "ns";
  }
  return out;
}

}  // namespace velunor::async
