#pragma once

#include <string_view>

#include "VelunorCore/generated/client_ports_objects.hpp"
#include "VelunorPlatform/Files/files.hpp"

namespace VelunorShellPorts {

// Marks a directory the core names so that system backups skip it: the
// exclusion attribute set on the path itself, a symbolic link not
// followed. Keeps no state; runs on the calling thread.
class CachesBackupExclusion final : public VelunorCore::BackupExclusion {
 public:
  static constexpr std::string_view attributeName = "com.apple.metadata:com_apple_backup_excludeItem";
  static constexpr std::string_view attributeText = "com.apple.backupd";

  explicit CachesBackupExclusion(VelunorPlatform::Files& files) : files_(&files) {}

  // True when the directory now carries the mark.
  bool excludeFromBackup(const std::string& directory) override;

 private:
  VelunorPlatform::Files* files_;
};

}  // namespace VelunorShellPorts
