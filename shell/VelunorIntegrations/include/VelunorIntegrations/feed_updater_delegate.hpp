#pragma once

#include <memory>

#include "VelunorIntegrations/update_driver.hpp"
#include "VelunorPlatform/Updates/updaters.hpp"

namespace VelunorIntegrations {

// The framework's policy answers: no permission prompt, no channels but the
// feed's own, checks and downloads reported to the driver, and relaunches
// held while a dictation runs.
class FeedUpdaterDelegate final : public VelunorPlatform::UpdaterDelegate {
 public:
  explicit FeedUpdaterDelegate(std::shared_ptr<UpdateDriver> driver) : driver_(std::move(driver)) {}

  bool mayPerformCheck(const VelunorPlatform::Updater& updater, VelunorPlatform::UpdateCheckKind kind) override;
  void cycleFinished(const VelunorPlatform::Updater& updater,
                     const std::optional<VelunorPlatform::PlatformError>& error) override;
  void willDownload(const VelunorPlatform::Updater& updater, const VelunorPlatform::UpdateItem& item,
                    VelunorPlatform::UpdateDownloadRequest& request) override;
  std::set<std::string> allowedChannels(const VelunorPlatform::Updater& updater) override;
  bool shouldPromptForPermission(const VelunorPlatform::Updater& updater) override;
  bool willInstallOnQuit(const VelunorPlatform::Updater& updater, const VelunorPlatform::UpdateItem& item,
                         std::function<void()> installNow) override;
  bool shouldPostponeRelaunch(const VelunorPlatform::Updater& updater, const VelunorPlatform::UpdateItem& item,
                              std::function<void()> continueRelaunch) override;

 private:
  std::shared_ptr<UpdateDriver> driver_;
};

}  // namespace VelunorIntegrations
