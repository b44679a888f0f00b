#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "VelunorPlatform/Host/host.hpp"

namespace VelunorPlatform::Linux {

// The running Linux system and this process. The kernel values by name are
// the ones the shell reads, answered from the kernel's own sources:
//   hw.memsize                  total memory in bytes (64-bit)
//   hw.ncpu, hw.logicalcpu      processors online (32-bit)
//   machdep.cpu.brand_string    the processor's model name (zero-ended)
//   kern.hostname, kern.ostype, kern.osrelease, hw.machine   (zero-ended)
// Any other name is unknown (ENOENT). The system's version is the
// distribution's (VERSION_ID of os-release), else the kernel's release.
class Host final : public VelunorPlatform::Host {
 public:
  Host();
  // Reads os-release and cpuinfo from these files instead (tests).
  Host(std::string osReleasePath, std::string cpuInfoPath);

  int sysctlByName(const std::string& name, void* buffer, std::size_t* size) override;
  OperatingSystemVersion operatingSystemVersion() override;
  std::string hostName() override;
  std::int32_t processIdentifier() override;
  // The folder of this process's executable.
  std::string mainBundlePath() override;
  std::string uuidText() override;
  std::expected<std::int32_t, int> launchProcess(const std::string& executable,
                                                 const std::vector<std::string>& arguments,
                                                 const ProcessEnvironment& environment) override;

  // A dotted version ("12", "22.04", "6.1.0-18-amd64") as its three numbers;
  // none when it does not start with a number.
  static std::optional<OperatingSystemVersion> parseVersion(std::string_view text);
  // The unquoted value of one os-release field.
  static std::optional<std::string> osReleaseField(std::string_view text, std::string_view field);

 private:
  std::optional<std::string> kernelValue(const std::string& name);

  std::string osReleasePath_;
  std::string cpuInfoPath_;
};

}  // namespace VelunorPlatform::Linux
