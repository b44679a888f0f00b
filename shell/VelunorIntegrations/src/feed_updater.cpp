#include "VelunorIntegrations/feed_updater.hpp"

#include <utility>

#include "VelunorIntegrations/feed_error_table.hpp"
#include "VelunorIntegrations/updater_configuration.hpp"

namespace VelunorIntegrations {

using VelunorShellSupport::UpdateState;

FeedUpdater::FeedUpdater(Token, VelunorShellSupport::UpdateRelaunchGate& gate)
    : driver_(std::make_shared<UpdateDriver>(gate)) {}

std::shared_ptr<VelunorShellSupport::AppUpdating> FeedUpdater::live(const VelunorPlatform::PreferenceTable& information,
                                                                    VelunorShellSupport::UpdateRelaunchGate& gate,
                                                                    VelunorPlatform::Updaters& framework,
                                                                    const std::string& mainBundle) {
  if (std::holds_alternative<UpdaterConfiguration::notConfigured>(UpdaterConfiguration::of(information).value)) {
    return std::make_shared<VelunorShellSupport::DisabledUpdates>();
  }
  auto updater = make(gate, framework, mainBundle);
  // A system that updates the program itself offers no updater: updates
  // are off as if none were configured, with nothing to check or install.
  if (!updater->updater_) return std::make_shared<VelunorShellSupport::DisabledUpdates>();
  updater->start();
  return updater;
}

std::shared_ptr<FeedUpdater> FeedUpdater::make(VelunorShellSupport::UpdateRelaunchGate& gate,
                                               VelunorPlatform::Updaters& framework, const std::string& mainBundle) {
  auto made = std::make_shared<FeedUpdater>(Token{}, gate);
  made->userDriver_ = std::make_shared<FeedUserDriver>(made->driver_, [weak = std::weak_ptr<FeedUpdater>(made)] {
    const auto self = weak.lock();
    return self && self->updater_ && self->updater_->downloadsAutomatically();
  });
  made->delegate_ = std::make_shared<FeedUpdaterDelegate>(made->driver_);
  made->updater_ = framework.makeUpdater(mainBundle, mainBundle, made->userDriver_, made->delegate_);
  made->driver_->setLastChecked([weak = std::weak_ptr<VelunorPlatform::Updater>(made->updater_)] {
    const auto updater = weak.lock();
    return updater ? updater->lastCheckDate() : std::nullopt;
  });
  return made;
}

void FeedUpdater::start() {
  if (!updater_) return;
  if (auto started = updater_->start(); !started) {
    driver_->setState({UpdateState::failed{FeedErrorTable::failure(started.error())}});
    return;
  }
  if (updater_->checksAutomatically() && !updater_->isSessionRunning()) {
    updater_->checkInBackground();
  }
}

bool FeedUpdater::automaticallyInstalls() const { return updater_ && updater_->downloadsAutomatically(); }

void FeedUpdater::setAutomaticallyInstalls(bool on) {
  if (updater_) updater_->setDownloadsAutomatically(on);
}

void FeedUpdater::checkNow() {
  if (updater_ && updater_->canCheck()) updater_->checkByUser();
}

}  // namespace VelunorIntegrations
