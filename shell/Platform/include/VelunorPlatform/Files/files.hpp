#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VelunorPlatform/Base/preference_value.hpp"

namespace VelunorPlatform {

// The options of the extended-attribute calls.
namespace ExtendedAttributeOption {
// Works on a symbolic link itself, not on what it points to.
inline constexpr int noFollow = 0x0001;
}  // namespace ExtendedAttributeOption

// What the file system knows of the volume that holds a file.
struct VolumeFacts {
  bool readOnly = false;
  // The volume's root, when known.
  std::optional<std::string> volume;
};

// The file system's calls.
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

  // The file manager's calls; a failure answers its errno.
  virtual bool fileExists(const std::string& path) = 0;
  // Copies the file or folder with everything below it to a path where
  // nothing exists yet.
  virtual std::expected<void, int> copyItem(const std::string& from, const std::string& to) = 0;
  virtual std::expected<void, int> moveItem(const std::string& from, const std::string& to) = 0;
  // Answers where the item now lies in the Trash.
  virtual std::expected<std::string, int> trashItem(const std::string& path) = 0;
  virtual std::expected<void, int> removeItem(const std::string& path) = 0;
  // Every file and folder below the folder, at any depth.
  virtual std::expected<std::vector<std::string>, int> enumerate(const std::string& folder) = 0;

  // The resource values of the volume under the path.
  virtual std::expected<VolumeFacts, int> volumeFacts(const std::string& path) = 0;
  // A program's information file read as a table; nothing when it is
  // missing, unreadable or not a table.
  virtual std::optional<PreferenceTable> informationTable(const std::string& path) = 0;
};

}  // namespace VelunorPlatform
