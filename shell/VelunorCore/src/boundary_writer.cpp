#include <cmath>
#include <limits>

#include "VelunorCore/boundary_converter.hpp"
#include "VelunorCore/stop_process.hpp"

namespace VelunorCore {

namespace {
constexpr std::size_t maxCount = 2147483647;
}  // namespace

void BoundaryWriter::writeDuration(double seconds) {
  if (std::isnan(seconds)) stopProcess("Invalid duration, must be a number");
  if (std::floor(seconds) > 9223372036854775808.0) {
    stopProcess("Duration exceeds the bounds the boundary supports (at most 2^63 seconds)");
  }
  if (seconds < 0) stopProcess("Invalid duration, must be non-negative");
  // 2^63 itself is the largest value let through: it fits an unsigned 64-bit.
  const auto whole = static_cast<std::uint64_t>(seconds);
  auto nanoseconds = static_cast<std::uint32_t>((seconds - std::floor(seconds)) * 1'000'000'000.0);
  writeInt(whole);
  writeInt(nanoseconds);
}

void BoundaryWriter::writeString(std::string_view text) {
  writeCount(text.size());
  bytes_.insert(bytes_.end(), text.begin(), text.end());
}

void BoundaryWriter::writeData(std::span<const std::uint8_t> bytes) {
  writeCount(bytes.size());
  writeRaw(bytes);
}

void BoundaryWriter::writeCount(std::size_t count) {
  if (count > maxCount) stopProcess("A count or byte length above 2147483647 cannot cross the boundary");
  writeInt(static_cast<std::int32_t>(count));
}

}  // namespace VelunorCore
