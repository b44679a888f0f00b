#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "VelunorPlatform/Host/host.hpp"

namespace VelunorAgent {

// This machine as the setup flow shows it; a part that cannot be stated
// with certainty is absent.
struct ThisComputerDescription {
  std::string name;
  std::optional<std::string> chip;    // "M3 Pro"
  std::optional<std::string> system;  // "Sequoia 15.2"

  // The chip named by the processor's brand: "Apple", a chip word ("M" and
  // digits) and at most one of "Pro", "Max" and "Ultra".
  static std::optional<std::string> chipFromBrand(std::string_view brand);
  // The system's marketing name with its major and minor version; nothing
  // for a major version without a name.
  static std::optional<std::string> systemFromVersion(std::int64_t major, std::int64_t minor);

  friend bool operator==(const ThisComputerDescription&, const ThisComputerDescription&) = default;
};

// The major system versions that have a marketing name.
inline constexpr std::array<std::pair<std::int64_t, std::string_view>, 3> marketingNames{{
    {14, "Sonoma"},
    {15, "Sequoia"},
    {26, "Tahoe"},
}};

namespace SystemThisComputer {

// The description with the name unchanged, the chip from the processor's
// brand and the system from the running system's version.
ThisComputerDescription describe(VelunorPlatform::Host& host, std::string name);
// The processor's brand text; nothing when the kernel does not give it or
// reports it larger than 256 bytes.
std::optional<std::string> processorBrand(VelunorPlatform::Host& host);

}  // namespace SystemThisComputer

}  // namespace VelunorAgent
