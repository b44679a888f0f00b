#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelunorPlatform/Host/host.hpp"

namespace VelunorPlatform::Linux {

// The running Linux system and this process. The processor's model is the
// first "model name" of /proc/cpuinfo; the system is the distribution's
// os-release (/etc/os-release, else /usr/lib/os-release): its NAME,
// PRETTY_NAME and VERSION_ID, and as numbers VERSION_ID, else the kernel's
// release.
class Host final : public VelunorPlatform::Host {
 public:
  Host();
  // Reads os-release and cpuinfo from these files instead (tests).
  Host(std::string osReleasePath, std::string cpuInfoPath);

  std::optional<std::string> processorModelName() override;
  SystemRelease systemRelease() override;
  OperatingSystemVersion operatingSystemVersion() override;
  std::string hostName() override;
  std::int32_t processIdentifier() override;
  // The folder of this process's executable.
  std::string uuidText() override;

  // A dotted version ("12", "22.04", "6.1.0-18-amd64") as its three numbers;
  // none when it does not start with a number.
  static std::optional<OperatingSystemVersion> parseVersion(std::string_view text);
  // The value of one os-release field as the shell reads the file: quoted
  // with " (where a backslash escapes $, ", ` and itself) or ', or unquoted
  // (where a backslash escapes any character); the last assignment counts.
  // None when no line assigns it well-formed.
  static std::optional<std::string> osReleaseField(std::string_view text, std::string_view field);

 private:
  std::optional<std::string> osReleaseText() const;

  std::vector<std::string> osReleasePaths_;
  std::string cpuInfoPath_;
};

}  // namespace VelunorPlatform::Linux
