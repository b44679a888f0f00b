#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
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

// The running system as it names itself; a field it does not give is
// absent.
struct SystemRelease {
  std::optional<std::string> name;        // "Debian GNU/Linux"
  std::optional<std::string> prettyName;  // "Debian GNU/Linux 12 (bookworm)"
  std::optional<std::string> versionId;   // "12", "22.04"
  friend bool operator==(const SystemRelease&, const SystemRelease&) = default;
};

// An environment handed whole to a new process.
using ProcessEnvironment = std::map<std::string, std::string>;

// The host and this process: the processor's model, the running system's
// name and version, the host's name, this process's identity and bundle,
// and the start of new processes.
class Host {
 public:
  virtual ~Host() = default;

  // The processor's model name as the kernel gives it, bytes unchecked;
  // none when the kernel does not name it.
  virtual std::optional<std::string> processorModelName() = 0;
  virtual SystemRelease systemRelease() = 0;
  // The running system's version as numbers (zeros when it has none).
  virtual OperatingSystemVersion operatingSystemVersion() = 0;
  virtual std::string hostName() = 0;
  virtual std::int32_t processIdentifier() = 0;
  // A fresh universally unique identifier in its upper-case text form.
  virtual std::string uuidText() = 0;
};

}  // namespace VelunorPlatform
