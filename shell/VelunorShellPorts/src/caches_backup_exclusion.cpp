#include "VelunorShellPorts/caches_backup_exclusion.hpp"

#include "VelunorShellPorts/binary_property_list.hpp"

namespace VelunorShellPorts {

bool CachesBackupExclusion::excludeFromBackup(const std::string& directory) {
  const auto mark = binaryPropertyListOfText(attributeText);
  if (!mark) return false;
  return files_->setExtendedAttribute(directory, attributeName, *mark, 0,
                                      VelunorPlatform::ExtendedAttributeOption::noFollow) == 0;
}

}  // namespace VelunorShellPorts
