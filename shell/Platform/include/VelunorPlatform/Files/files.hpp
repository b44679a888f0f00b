#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace VelunorPlatform {

// The options of the extended-attribute calls.
namespace ExtendedAttributeOption {
// Works on a symbolic link itself, not on what it points to.
inline constexpr int noFollow = 0x0001;
}  // namespace ExtendedAttributeOption

// The file system's extended attributes.
class Files {
 public:
  virtual ~Files() = default;

  // Sets the named extended attribute of the file at the path (replacing
  // its value) at the position: 0, or -1 with errno set (ENOENT when
  // nothing is at the path).
  virtual int setExtendedAttribute(const std::string& path, std::string_view name, std::span<const std::uint8_t> value,
                                   std::uint32_t position, int options) = 0;
  // The value of the named extended attribute; nothing when the file or the
  // attribute is missing.
  virtual std::optional<std::vector<std::uint8_t>> extendedAttribute(const std::string& path, std::string_view name,
                                                                     int options) = 0;
  // 0, or -1 with errno set (ENODATA when the file has no such attribute).
  virtual int removeExtendedAttribute(const std::string& path, std::string_view name, int options) = 0;
};

}  // namespace VelunorPlatform
