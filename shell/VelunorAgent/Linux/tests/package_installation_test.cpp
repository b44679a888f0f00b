#include <gtest/gtest.h>

#include <memory>

#include "VelunorAgent/Linux/common/System/package_installation.hpp"
#include "VelunorPorts/desktop_app_installer.hpp"

namespace VelunorAgent::Linux {
namespace {

// The core offers the move into the Applications folder only when the
// installer port says the copy needs one: over the package's installation
// it never does, and a move asked for anyway changes nothing.
TEST(PackageInstallation, TheCopyNeverNeedsAMoveSoTheMoveIsNeverOffered) {
  VelunorPlatform::MainQueue queue{1};
  auto installation = std::make_shared<PackageInstallation>();
  int quits = 0;
  VelunorPorts::DesktopAppInstaller installer(
      installation, [&] { ++quits; }, queue);
  EXPECT_FALSE(installer.needsMove());
  EXPECT_EQ(installation->location(), InstallLocation::installed());
  EXPECT_EQ(quits, 0);
}

}  // namespace
}  // namespace VelunorAgent::Linux
