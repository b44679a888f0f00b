#pragma once

#include <cstdint>
#include <string>

namespace VelunorShellSupport {

// An update's version: the one shown to people and the machine one.
struct UpdateVersion {
  std::string shortVersion;
  std::string build;
  friend bool operator==(const UpdateVersion&, const UpdateVersion&) = default;
};

// Why updates are off.
enum class UpdateOff : std::uint8_t { notConfigured };

}  // namespace VelunorShellSupport
