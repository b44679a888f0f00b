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
  // The attribute by which a file or folder asks backups to leave it out
  // (the desktops' shared convention for extended attributes), and the
  // value that asks it.
  static constexpr std::string_view attributeName = "user.xdg.robots.backup";
  static constexpr std::string_view attributeText = "false";

  // The mark the desktops' backups read: the text above under the name
  // above.
  static BackupMark skippedByBackups();

  explicit CachesBackupExclusion(VelunorPlatform::Files& files, BackupMark mark = skippedByBackups())
      : files_(&files), mark_(std::move(mark)) {}

  // True when the directory now carries the mark.
  bool excludeFromBackup(const std::string& directory) override;

 private:
  VelunorPlatform::Files* files_;
  BackupMark mark_;
};

}  // namespace VelunorShellPorts
