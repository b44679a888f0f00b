#pragma once

#include "VelunorAgent/System/applications_move.hpp"

namespace VelunorAgent::Linux {

// Where the application lives on Linux: where its package installed it.
// There is no Applications folder to move into, so the copy is always in
// place and a move never starts (nothing is copied, checked or relaunched).
class PackageInstallation final : public ApplicationInstalling {
 public:
  const InstallLocation& location() const override { return location_; }
  boost::asio::awaitable<MoveOutcome> moveAndRelaunch() override;

 private:
  InstallLocation location_ = InstallLocation::installed();
};

}  // namespace VelunorAgent::Linux
