#pragma once

#include <cstdint>
#include <ostream>

namespace velunor::protocol::copy {

// The platform whose variant of the user-facing texts the core uses; the
// shell names it when it builds the core. Case numbers cross the boundary
// counted from 1 in this order.
enum class CopyPlatform : std::uint8_t { macos, windows, ios };

constexpr const char* name(CopyPlatform platform) noexcept {
  switch (platform) {
    case CopyPlatform::macos:
      return "macos";
    case CopyPlatform::windows:
      return "windows";
    case CopyPlatform::ios:
      return "ios";
  }
  return "macos";
}

inline std::ostream& operator<<(std::ostream& out, CopyPlatform platform) { return out << name(platform); }

}  // namespace velunor::protocol::copy
