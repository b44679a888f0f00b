#include "VelunorShellPorts/caches_backup_exclusion.hpp"

namespace VelunorShellPorts {

BackupMark CachesBackupExclusion::skippedByBackups() {
  return {std::string(attributeName), {attributeText.begin(), attributeText.end()}};
}

bool CachesBackupExclusion::excludeFromBackup(const std::string& directory) {
  return files_->setExtendedAttribute(directory, mark_.attribute, mark_.value, 0,
                                      VelunorPlatform::ExtendedAttributeOption::noFollow) == 0;
}

}  // namespace VelunorShellPorts
