#include "VelunorPlatform/Simulated/real_files.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace VelunorPlatform::Simulated {

std::optional<std::string> RealFiles::realPath(const std::string& path, int options) {
  namespace fs = std::filesystem;
  struct stat facts {};
  const bool noFollow = (options & ExtendedAttributeOption::noFollow) != 0;
  if ((noFollow ? ::lstat(path.c_str(), &facts) : ::stat(path.c_str(), &facts)) != 0) return std::nullopt;
  std::error_code error;
  if (!noFollow) {
    auto resolved = fs::canonical(path, error);
    if (error) {
      errno = error.value();
      return std::nullopt;
    }
    return resolved.string();
  }
  // The link itself: its folder resolved, its own name kept.
  const fs::path given = fs::absolute(path, error).lexically_normal();
  if (error) {
    errno = error.value();
    return std::nullopt;
  }
  fs::path name = given.filename();
  fs::path folder = given.parent_path();
  if (name.empty()) {
    name = folder.filename();
    folder = folder.parent_path();
  }
  const auto resolvedFolder = fs::canonical(folder, error);
  if (error) {
    errno = error.value();
    return std::nullopt;
  }
  return (resolvedFolder / name).string();
}

int RealFiles::setExtendedAttribute(const std::string& path, std::string_view name, std::span<const std::uint8_t> value,
                                    std::uint32_t position, int options) {
  // An extended attribute is written whole: it takes no position.
  if (name.empty() || position != 0) {
    errno = EINVAL;
    return -1;
  }
  const auto real = realPath(path, options);
  if (!real) return -1;
  std::lock_guard lock(mutex_);
  attributes_.insert_or_assign(std::pair{*real, std::string(name)},
                               std::vector<std::uint8_t>(value.begin(), value.end()));
  return 0;
}

std::optional<std::vector<std::uint8_t>> RealFiles::extendedAttribute(const std::string& path, std::string_view name,
                                                                      int options) {
  const auto real = realPath(path, options);
  if (!real) return std::nullopt;
  std::lock_guard lock(mutex_);
  const auto found = attributes_.find(std::pair{*real, std::string(name)});
  if (found == attributes_.end()) return std::nullopt;
  return found->second;
}

int RealFiles::removeExtendedAttribute(const std::string& path, std::string_view name, int options) {
  const auto real = realPath(path, options);
  if (!real) return -1;
  std::lock_guard lock(mutex_);
  if (attributes_.erase(std::pair{*real, std::string(name)}) == 0) {
    errno = ENODATA;
    return -1;
  }
  return 0;
}

}  // namespace VelunorPlatform::Simulated
