#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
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

// The host as a test sets it up: kernel values by name (any bytes, with any
// size the kernel reports for them), the system's version, this process and
// its bundle. Processes are recorded, not run; a launch can be refused.
class ScriptedHost final : public Host {
 public:
  int sysctlByName(const std::string& name, void* buffer, std::size_t* size) override;
  OperatingSystemVersion operatingSystemVersion() override;
  std::string hostName() override;
  std::int32_t processIdentifier() override;
  std::string mainBundlePath() override;
  std::string uuidText() override;
  std::expected<std::int32_t, int> launchProcess(const std::string& executable,
                                                 const std::vector<std::string>& arguments,
                                                 const ProcessEnvironment& environment) override;

  // The value's bytes; the size the kernel reports for it, when it differs
  // from theirs. A name without a value is unknown (ENOENT).
  void setKernelValue(std::string name, std::string bytes, std::optional<std::size_t> reportedSize = std::nullopt);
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
  struct KernelValue {
    std::string bytes;
    std::optional<std::size_t> reportedSize;
  };

  mutable std::mutex mutex_;
  std::map<std::string, KernelValue, std::less<>> kernel_;
  OperatingSystemVersion version_{15, 0, 0};
  std::string hostName_ = "Simulated Mac";
  bool hostNameHeld_ = false;
  std::condition_variable hostNameReleased_;
  std::int32_t pid_ = 400;
  std::string bundlePath_ = "/Applications/Velunor.app";
  std::uint64_t uuids_ = 0;
  int launchError_ = 0;
  std::int32_t nextPid_ = 9001;
  std::vector<LaunchedProcess> launches_;
};

}  // namespace VelunorPlatform::Simulated
