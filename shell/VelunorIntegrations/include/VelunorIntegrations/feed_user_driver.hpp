#pragma once

#include <functional>
#include <memory>

#include "VelunorIntegrations/update_driver.hpp"
#include "VelunorPlatform/Updates/updaters.hpp"

namespace VelunorIntegrations {

// Stands in for the framework's windows: shows nothing, asks nothing, and
// turns each request into a step of the driver.
class FeedUserDriver final : public VelunorPlatform::UpdateUserDriver {
 public:
  FeedUserDriver(std::shared_ptr<UpdateDriver> driver, std::function<bool()> installsAutomatically)
      : driver_(std::move(driver)), installsAutomatically_(std::move(installsAutomatically)) {}

  void permissionRequested(std::function<void(VelunorPlatform::UpdatePermissionResponse)> reply) override;
  void userInitiatedCheckBegan(std::function<void()> cancel) override;
  void updateFound(const VelunorPlatform::UpdateItem& item, VelunorPlatform::UpdateItemState state,
                   std::function<void(VelunorPlatform::UpdateUserChoice)> reply) override;
  void releaseNotesArrived(const std::string&) override {}
  void releaseNotesFailed(const VelunorPlatform::PlatformError&) override {}
  void updateNotFound(const VelunorPlatform::PlatformError& error, std::function<void()> acknowledge) override;
  void updaterFailed(const VelunorPlatform::PlatformError& error, std::function<void()> acknowledge) override;
  void downloadInitiated(std::function<void()> cancel) override;
  void downloadExpectsLength(std::uint64_t) override {}
  void downloadReceived(std::uint64_t) override {}
  void extractionStarted() override {}
  void extractionProgressed(double) override {}
  void readyToInstallAndRelaunch(std::function<void(VelunorPlatform::UpdateUserChoice)> reply) override;
  void installing(bool applicationTerminated, std::function<void()> retryTerminating) override;
  void installedAndRelaunched(bool relaunched, std::function<void()> acknowledge) override;
  void installationDismissed() override;

 private:
  std::shared_ptr<UpdateDriver> driver_;
  std::function<bool()> installsAutomatically_;
};

}  // namespace VelunorIntegrations
