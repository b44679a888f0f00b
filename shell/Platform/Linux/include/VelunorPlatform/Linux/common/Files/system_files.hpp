#pragma once

#include "VelunorPlatform/Files/files.hpp"

namespace VelunorPlatform::Linux {

// The computer's own files' extended attributes, the file system's own: a
// person's programs may set only those in the `user.` namespace, never on
// a symbolic link (EPERM), and a file system that keeps none refuses them
// (ENOTSUP), as does any name outside a namespace.
class SystemFiles final : public Files {
 public:
  int setExtendedAttribute(const std::string& path, std::string_view name, std::span<const std::uint8_t> value,
                           std::uint32_t position, int options) override;
  std::optional<std::vector<std::uint8_t>> extendedAttribute(const std::string& path, std::string_view name,
                                                             int options) override;
  int removeExtendedAttribute(const std::string& path, std::string_view name, int options) override;
};

}  // namespace VelunorPlatform::Linux
