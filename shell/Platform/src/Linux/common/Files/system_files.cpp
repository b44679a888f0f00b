#include "VelunorPlatform/Linux/common/Files/system_files.hpp"

#include <sys/xattr.h>

#include <cerrno>
#include <string>

namespace VelunorPlatform::Linux {

namespace {

bool noFollow(int options) noexcept { return (options & ExtendedAttributeOption::noFollow) != 0; }

// The attribute's value, read until it fits: another process may grow it
// between the size asked and the read.
std::optional<std::vector<std::uint8_t>> attributeValue(const std::string& path, const std::string& name, bool follow) {
  const auto get = [&](void* into, std::size_t size) {
    return follow ? ::getxattr(path.c_str(), name.c_str(), into, size)
                  : ::lgetxattr(path.c_str(), name.c_str(), into, size);
  };
  while (true) {
    const auto size = get(nullptr, 0);
    if (size < 0) return std::nullopt;
    std::vector<std::uint8_t> value(static_cast<std::size_t>(size));
    const auto read = get(value.data(), value.size());
    if (read >= 0) {
      value.resize(static_cast<std::size_t>(read));
      return value;
    }
    if (errno != ERANGE) return std::nullopt;
  }
}

}  // namespace

int SystemFiles::setExtendedAttribute(const std::string& path, std::string_view name,
                                      std::span<const std::uint8_t> value, std::uint32_t position, int options) {
  // An extended attribute is written whole: it takes no position.
  if (name.empty() || position != 0) {
    errno = EINVAL;
    return -1;
  }
  const std::string named(name);
  return noFollow(options) ? ::lsetxattr(path.c_str(), named.c_str(), value.data(), value.size(), 0)
                           : ::setxattr(path.c_str(), named.c_str(), value.data(), value.size(), 0);
}

std::optional<std::vector<std::uint8_t>> SystemFiles::extendedAttribute(const std::string& path, std::string_view name,
                                                                        int options) {
  return attributeValue(path, std::string(name), !noFollow(options));
}

int SystemFiles::removeExtendedAttribute(const std::string& path, std::string_view name, int options) {
  const std::string named(name);
  return noFollow(options) ? ::lremovexattr(path.c_str(), named.c_str()) : ::removexattr(path.c_str(), named.c_str());
}

}  // namespace VelunorPlatform::Linux
