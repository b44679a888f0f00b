#pragma once

#include <string_view>
#include <utility>

#include "VelunorCore/generated/client_ports_objects.hpp"
#include "VelunorPlatform/Files/files.hpp"
#include "VelunorShellPorts/backup_mark.hpp"

namespace VelunorShellPorts {

// Marks a directory the core names so that system backups skip it: the
// desktop's exclusion attribute set on the path itself, a symbolic link not
// followed. Runs on the calling thread.
class CachesBackupExclusion final : public VelunorCore::BackupExclusion {
 public:
  static constexpr std::string_view attributeName = "com.apple.metadata:com_apple_backup_excludeItem";
  static constexpr std::string_view attributeText = "com.apple.backupd";

  // The mark the simulated desktop's backups read: the text above in a
  // binary property list, under the name above.
  static BackupMark propertyListMark();

  explicit CachesBackupExclusion(VelunorPlatform::Files& files, BackupMark mark = propertyListMark())
      : files_(&files), mark_(std::move(mark)) {}

  // True when the directory now carries the mark.
  bool excludeFromBackup(const std::string& directory) override;

 private:
  VelunorPlatform::Files* files_;
  BackupMark mark_;
};

}  // namespace VelunorShellPorts
