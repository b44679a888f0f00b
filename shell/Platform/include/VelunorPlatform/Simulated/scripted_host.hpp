#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Host/host.hpp"

namespace VelunorPlatform::Simulated {

// The host as a test sets it up: the processor's model name (any bytes, or
// none), the system's release and version, and this process.
class ScriptedHost final : public Host {
 public:
  std::optional<std::string> processorModelName() override;
  SystemRelease systemRelease() override;
  OperatingSystemVersion operatingSystemVersion() override;
  std::string hostName() override;
  std::int32_t processIdentifier() override;
  std::string uuidText() override;

  // None: the kernel does not name the processor (as before the first set).
  void setProcessorModelName(std::optional<std::string> bytes);
  void setSystemRelease(SystemRelease release);
  void setOperatingSystemVersion(OperatingSystemVersion version);
  void setHostName(std::string name);
  // While held, a read of the host name waits for the release: what needs
  // this device's name (the core's check of an unenrolled device) cannot
  // finish before the test lets it.
  void holdHostName();
  void releaseHostName();

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> processorModelName_;
  SystemRelease release_;
  OperatingSystemVersion version_{15, 0, 0};
  std::string hostName_ = "Simulated Computer";
  bool hostNameHeld_ = false;
  std::condition_variable hostNameReleased_;
  std::int32_t pid_ = 400;
  std::uint64_t uuids_ = 0;
};

}  // namespace VelunorPlatform::Simulated
