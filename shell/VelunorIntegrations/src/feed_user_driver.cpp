#include "VelunorIntegrations/feed_user_driver.hpp"

#include <utility>

#include "VelunorIntegrations/feed_error_table.hpp"

namespace VelunorIntegrations {

using VelunorPlatform::UpdateUserChoice;
using VelunorShellSupport::UpdateState;

namespace {

UpdateStage stageOf(VelunorPlatform::UpdateItemStage stage) {
  switch (stage) {
    case VelunorPlatform::UpdateItemStage::notDownloaded:
      return UpdateStage::notDownloaded;
    case VelunorPlatform::UpdateItemStage::downloaded:
      return UpdateStage::downloaded;
    case VelunorPlatform::UpdateItemStage::installing:
      return UpdateStage::installing;
  }
  return UpdateStage::notDownloaded;
}

UpdateDriver::Reply choiceReply(std::function<void(UpdateUserChoice)> reply) {
  return [reply = std::move(reply)](UpdateChoice choice) {
    reply(choice == UpdateChoice::install ? UpdateUserChoice::install : UpdateUserChoice::dismiss);
  };
}

}  // namespace

void FeedUserDriver::permissionRequested(std::function<void(VelunorPlatform::UpdatePermissionResponse)> reply) {
  reply({.automaticUpdateChecks = true, .sendSystemProfile = false});
}

void FeedUserDriver::userInitiatedCheckBegan(std::function<void()>) { driver_->setState({UpdateState::checking{}}); }

void FeedUserDriver::updateFound(const VelunorPlatform::UpdateItem& item, VelunorPlatform::UpdateItemState state,
                                 std::function<void(UpdateUserChoice)> reply) {
  if (item.informationOnly) {
    reply(UpdateUserChoice::dismiss);
    return;
  }
  driver_->found({item.displayVersion, item.version}, item.description.value_or(""), stageOf(state.stage),
                 state.userInitiated, installsAutomatically_(), choiceReply(std::move(reply)));
}

void FeedUserDriver::updateNotFound(const VelunorPlatform::PlatformError&, std::function<void()> acknowledge) {
  driver_->noUpdate();
  acknowledge();
}

void FeedUserDriver::updaterFailed(const VelunorPlatform::PlatformError& error, std::function<void()> acknowledge) {
  driver_->setState({UpdateState::failed{FeedErrorTable::failure(error)}});
  acknowledge();
}

void FeedUserDriver::downloadInitiated(std::function<void()>) { driver_->downloadStarted(std::nullopt, ""); }

void FeedUserDriver::readyToInstallAndRelaunch(std::function<void(UpdateUserChoice)> reply) {
  driver_->readyToInstall(choiceReply(std::move(reply)));
}

void FeedUserDriver::installing(bool, std::function<void()>) {
  if (const auto& current = driver_->current()) driver_->setState({UpdateState::installing{current->version}});
}

void FeedUserDriver::installedAndRelaunched(bool, std::function<void()> acknowledge) {
  driver_->dismissed();
  acknowledge();
}

void FeedUserDriver::installationDismissed() { driver_->dismissed(); }

}  // namespace VelunorIntegrations
