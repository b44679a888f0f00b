#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace VelunorShellSupport {

// The feed a build takes its updates from.
enum class UpdateChannel : std::uint8_t { internal, production };

// Every channel, in the order a feed address is matched against them.
inline constexpr std::array<UpdateChannel, 2> allUpdateChannels{UpdateChannel::internal, UpdateChannel::production};

constexpr std::string_view rawValue(UpdateChannel channel) noexcept {
  return channel == UpdateChannel::internal ? "internal" : "production";
}

}  // namespace VelunorShellSupport
