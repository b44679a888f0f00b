#include "VelunorShellPorts/caches_backup_exclusion.hpp"

#include "VelunorShellPorts/binary_property_list.hpp"

namespace VelunorShellPorts {

BackupMark CachesBackupExclusion::propertyListMark() {
  // The text is ASCII, which a binary property list always holds.
  return {std::string(attributeName), binaryPropertyListOfText(attributeText).value()};
}

bool CachesBackupExclusion::excludeFromBackup(const std::string& directory) {
  return files_->setExtendedAttribute(directory, mark_.attribute, mark_.value, 0,
                                      VelunorPlatform::ExtendedAttributeOption::noFollow) == 0;
}

}  // namespace VelunorShellPorts
