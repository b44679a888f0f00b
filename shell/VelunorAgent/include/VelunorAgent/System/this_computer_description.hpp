#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "VelunorPlatform/Host/host.hpp"

namespace VelunorAgent {

// This machine as the setup flow shows it; a part that cannot be stated
// with certainty is absent.
struct ThisComputerDescription {
  std::string name;
  std::optional<std::string> chip;    // "Intel Core i7-9750H"
  std::optional<std::string> system;  // "Debian GNU/Linux 12"

  // The processor as a person names it: the kernel's model name with its
  // blanks folded, without the trademark marks ("(R)", "(TM)", "®", "™"),
  // the clock speed from a lone "@" on, and a closing "CPU" or "Processor";
  // nothing when no word is left or the name was not valid text.
  static std::optional<std::string> chipFromModelName(std::string_view modelName);
  // The distribution's name and, when it gives one, its version, blanks
  // folded ("Debian GNU/Linux 12"); without a name its pretty name as it
  // stands; nothing when it gives neither (a version alone names nothing).
  static std::optional<std::string> systemFromRelease(const VelunorPlatform::SystemRelease& release);

  friend bool operator==(const ThisComputerDescription&, const ThisComputerDescription&) = default;
};

namespace SystemThisComputer {

// The description with the name unchanged, the chip from the processor's
// model name and the system from the running system's release.
ThisComputerDescription describe(VelunorPlatform::Host& host, std::string name);
// The processor's model name as text: up to its first zero byte, invalid
// UTF-8 replaced; nothing when the kernel does not give it, or gives it
// empty or longer than 256 bytes.
std::optional<std::string> processorModelName(VelunorPlatform::Host& host);

}  // namespace SystemThisComputer

}  // namespace VelunorAgent
