#pragma once

#include <memory>
#include <string>

#include "VelunorIntegrations/feed_updater_delegate.hpp"
#include "VelunorIntegrations/feed_user_driver.hpp"
#include "VelunorIntegrations/update_driver.hpp"
#include "VelunorPlatform/Base/preference_value.hpp"
#include "VelunorPlatform/Updates/updaters.hpp"
#include "VelunorShellSupport/app_updating.hpp"
#include "VelunorShellSupport/update_relaunch_gate.hpp"

namespace VelunorIntegrations {

// The update service of a configured build: the framework's updater of the
// main bundle, driven by our own user driver and delegate. Main thread.
class FeedUpdater final : public VelunorShellSupport::AppUpdating, public std::enable_shared_from_this<FeedUpdater> {
 public:
  // DisabledUpdates when the bundle's information does not configure
  // updates (no updater is made) or the framework makes no updater, else a
  // started FeedUpdater. The framework
  // reads the feed from the bundle itself. Called once, at launch.
  static std::shared_ptr<VelunorShellSupport::AppUpdating> live(const VelunorPlatform::PreferenceTable& information,
                                                                VelunorShellSupport::UpdateRelaunchGate& gate,
                                                                VelunorPlatform::Updaters& framework,
                                                                const std::string& mainBundle);
  // Made, not started.
  static std::shared_ptr<FeedUpdater> make(VelunorShellSupport::UpdateRelaunchGate& gate,
                                           VelunorPlatform::Updaters& framework, const std::string& mainBundle);

  // Starts the framework's updater; a failure shows as `failed`. Once
  // started, checks in the background at once when automatic checks are on
  // and no session runs.
  void start();

  VelunorShellSupport::UpdateState state() const override { return driver_->state(); }
  void observe(VelunorShellSupport::UpdateObserver observer) override { driver_->observe(std::move(observer)); }
  bool automaticallyInstalls() const override;
  void setAutomaticallyInstalls(bool on) override;
  void checkNow() override;
  void installNow() override { driver_->installNow(); }

  const std::shared_ptr<UpdateDriver>& driver() const noexcept { return driver_; }

 private:
  struct Token {};

 public:
  FeedUpdater(Token, VelunorShellSupport::UpdateRelaunchGate& gate);

 private:
  std::shared_ptr<UpdateDriver> driver_;
  // Kept here: the updater uses them without keeping them alive.
  std::shared_ptr<FeedUserDriver> userDriver_;
  std::shared_ptr<FeedUpdaterDelegate> delegate_;
  std::shared_ptr<VelunorPlatform::Updater> updater_;
};

}  // namespace VelunorIntegrations
