#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <vector>

namespace VelunorPlatform {

// The running system's version numbers.
struct OperatingSystemVersion {
  std::int64_t majorVersion = 0;
  std::int64_t minorVersion = 0;
  std::int64_t patchVersion = 0;
  friend bool operator==(const OperatingSystemVersion&, const OperatingSystemVersion&) = default;
};

// An environment handed whole to a new process.
using ProcessEnvironment = std::map<std::string, std::string>;

// The host and this process: kernel values by name, the system's version,
// the host's name, this process's identity and bundle, and the start of
// new processes.
class Host {
 public:
  virtual ~Host() = default;

  // A kernel value by name. With a null buffer *size receives the value's
  // size; with a buffer of *size bytes the value is copied into it and
  // *size receives the bytes written. 0, or -1 with errno set.
  virtual int sysctlByName(const std::string& name, void* buffer, std::size_t* size) = 0;
  virtual OperatingSystemVersion operatingSystemVersion() = 0;
  virtual std::string hostName() = 0;
  virtual std::int32_t processIdentifier() = 0;
  // The location of this process's application bundle.
  virtual std::string mainBundlePath() = 0;
  // A fresh universally unique identifier in its upper-case text form.
  virtual std::string uuidText() = 0;
  // Starts the executable with exactly these arguments and this
  // environment, inheriting nothing else; answers the new process's
  // identifier or the errno of the failure.
  virtual std::expected<std::int32_t, int> launchProcess(const std::string& executable,
                                                         const std::vector<std::string>& arguments,
                                                         const ProcessEnvironment& environment) = 0;
};

}  // namespace VelunorPlatform
