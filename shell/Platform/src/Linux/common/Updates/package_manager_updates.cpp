#include "VelunorPlatform/Linux/common/Updates/package_manager_updates.hpp"

namespace VelunorPlatform::Linux {

std::shared_ptr<Updater> PackageManagerUpdates::makeUpdater(const std::string&, const std::string&,
                                                            std::weak_ptr<UpdateUserDriver>,
                                                            std::weak_ptr<UpdaterDelegate>) {
  return nullptr;
}

}  // namespace VelunorPlatform::Linux
