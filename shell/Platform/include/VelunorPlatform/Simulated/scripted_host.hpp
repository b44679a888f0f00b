#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Host/host.hpp"

namespace VelunorPlatform::Simulated {

// A process the host was asked to start.
struct LaunchedProcess {
  std::string executable;
  std::vector<std::string> arguments;
  ProcessEnvironment environment;
  friend bool operator==(const LaunchedProcess&, const LaunchedProcess&) = default;
};

// The host as a test sets it up: the processor's model name (any bytes, or
// none), the system's release and version, this process and its bundle.
// Processes are recorded, not run; a launch can be refused.
class ScriptedHost final : public Host {
 public:
  std::optional<std::string> processorModelName() override;
  SystemRelease systemRelease() override;
  OperatingSystemVersion operatingSystemVersion() override;
  std::string hostName() override;
  std::int32_t processIdentifier() override;
  std::string mainBundlePath() override;
  std::string uuidText() override;
  std::expected<std::int32_t, int> launchProcess(const std::string& executable,
                                                 const std::vector<std::string>& arguments,
                                                 const ProcessEnvironment& environment) override;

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
  void setProcess(std::int32_t pid, std::string bundlePath);
  // Launches fail with that errno from now on; 0 lets them succeed.
  void refuseLaunches(int error);
  std::vector<LaunchedProcess> launches() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> processorModelName_;
  SystemRelease release_;
  OperatingSystemVersion version_{15, 0, 0};
  std::string hostName_ = "Simulated Computer";
  bool hostNameHeld_ = false;
  std::condition_variable hostNameReleased_;
  std::int32_t pid_ = 400;
  std::string bundlePath_ = "/usr/bin";
  std::uint64_t uuids_ = 0;
  int launchError_ = 0;
  std::int32_t nextPid_ = 9001;
  std::vector<LaunchedProcess> launches_;
};

}  // namespace VelunorPlatform::Simulated
