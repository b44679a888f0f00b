#include "VelunorIntegrations/feed_updater_delegate.hpp"

#include <utility>

namespace VelunorIntegrations {

using VelunorShellSupport::UpdateState;

bool FeedUpdaterDelegate::mayPerformCheck(const VelunorPlatform::Updater&, VelunorPlatform::UpdateCheckKind) {
  driver_->setState({UpdateState::checking{}});
  return true;
}

void FeedUpdaterDelegate::cycleFinished(const VelunorPlatform::Updater&,
                                        const std::optional<VelunorPlatform::PlatformError>& error) {
  driver_->cycleFinished(error);
}

void FeedUpdaterDelegate::willDownload(const VelunorPlatform::Updater&, const VelunorPlatform::UpdateItem& item,
                                       VelunorPlatform::UpdateDownloadRequest&) {
  driver_->setCurrent(
      CurrentUpdate{{item.displayVersion, item.version}, UpdateDriver::oneLine(item.description.value_or(""))});
  driver_->setState({UpdateState::downloading{driver_->current()->version}});
}

// The feed's address already names the channel.
std::set<std::string> FeedUpdaterDelegate::allowedChannels(const VelunorPlatform::Updater&) { return {}; }

bool FeedUpdaterDelegate::shouldPromptForPermission(const VelunorPlatform::Updater&) { return false; }

bool FeedUpdaterDelegate::willInstallOnQuit(const VelunorPlatform::Updater&, const VelunorPlatform::UpdateItem& item,
                                            std::function<void()> installNow) {
  driver_->willInstallOnQuit({item.displayVersion, item.version}, item.description.value_or(""), std::move(installNow));
  return true;
}

bool FeedUpdaterDelegate::shouldPostponeRelaunch(const VelunorPlatform::Updater&, const VelunorPlatform::UpdateItem&,
                                                 std::function<void()> continueRelaunch) {
  auto& gate = driver_->gate();
  if (!gate.busy()) return false;
  gate.whenIdle(std::move(continueRelaunch));
  return true;
}

}  // namespace VelunorIntegrations
