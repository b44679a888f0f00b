#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorPlatform/Files/files.hpp"

namespace VelunorPlatform::Simulated {

// The machine's real files, with their extended attributes kept in memory,
// each under the real path of the file it marks: following a symbolic
// link marks its target, not following it marks the link itself. A path
// where nothing exists is refused.
class RealFiles final : public Files {
 public:
  int setExtendedAttribute(const std::string& path, std::string_view name, std::span<const std::uint8_t> value,
                           std::uint32_t position, int options) override;
  std::optional<std::vector<std::uint8_t>> extendedAttribute(const std::string& path, std::string_view name,
                                                             int options) override;
  int removeExtendedAttribute(const std::string& path, std::string_view name, int options) override;

 private:
  // The real path of the file at `path`, or nothing (errno set).
  static std::optional<std::string> realPath(const std::string& path, int options);

  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::vector<std::uint8_t>, std::less<>> attributes_;
};

}  // namespace VelunorPlatform::Simulated
