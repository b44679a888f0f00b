#include "VelunorPlatform/Log/repeating_causes.hpp"

namespace VelunorPlatform {

std::optional<std::size_t> RepeatingCauses::admit(const std::string& cause, Clock::time_point now) {
  const std::lock_guard lock(mutex_);
  const auto [seen, first] = seen_.try_emplace(cause, Seen{now, 0});
  if (first) return 0;
  if (now - seen->second.written < interval_) {
    ++seen->second.heldBack;
    return std::nullopt;
  }
  const auto heldBack = seen->second.heldBack;
  seen->second = Seen{now, 0};
  return heldBack;
}

}  // namespace VelunorPlatform
