#pragma once

#include <chrono>
#include <cstdint>
#include <limits>

namespace VelunorPorts {

// Frame and channel counts cross to the core as unsigned 32-bit values; a
// count outside that range is held at the nearest end of it rather than
// wrapped into a small, plausible-looking one.
constexpr std::uint32_t clampedCount(std::int64_t count) noexcept {
  if (count < 0) return 0;
  constexpr auto most = std::numeric_limits<std::uint32_t>::max();
  return count > std::int64_t{most} ? most : static_cast<std::uint32_t>(count);
}

// A duration on the host clock as the core's seconds: the whole seconds and
// the rest added separately, so that a large host time keeps its fraction.
constexpr double seconds(std::chrono::nanoseconds duration) noexcept {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(duration);
  const auto rest = duration - whole;
  return static_cast<double>(whole.count()) + static_cast<double>(rest.count()) / 1e9;
}

}  // namespace VelunorPorts
