#pragma once

#include "VelunorPlatform/Updates/updaters.hpp"

namespace VelunorPlatform::Linux {

// The updates of a program that a package installed: the system's package
// manager brings them, so the application makes no updater of its own and
// nothing is ever downloaded or run from here.
class PackageManagerUpdates final : public Updaters {
 public:
  // None, for any bundle.
  std::shared_ptr<Updater> makeUpdater(const std::string& hostBundle, const std::string& applicationBundle,
                                       std::weak_ptr<UpdateUserDriver> userDriver,
                                       std::weak_ptr<UpdaterDelegate> delegate) override;
};

}  // namespace VelunorPlatform::Linux
