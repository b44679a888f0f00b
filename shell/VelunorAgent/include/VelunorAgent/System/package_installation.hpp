#pragma once

#include "VelunorAgent/System/application_installing.hpp"

namespace VelunorAgent {

// Where the application lives on Linux: where its package installed it (or
// where it was built, for a program run from its build). There is nowhere
// else to move it to, so the copy is always in place and a move never
// starts: nothing is copied, checked or started again.
class PackageInstallation final : public ApplicationInstalling {
 public:
  InstallLocation location() const override { return InstallLocation::installed; }
  boost::asio::awaitable<MoveOutcome> moveAndRelaunch() override;
};

}  // namespace VelunorAgent
