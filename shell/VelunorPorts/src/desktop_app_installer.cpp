#include "VelunorPorts/desktop_app_installer.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <utility>

#include "VelunorPlatform/Threads/main_queue_executor.hpp"

namespace VelunorPorts {

namespace asio = boost::asio;

namespace {

asio::awaitable<void> moveTask(std::shared_ptr<VelunorAgent::ApplicationInstalling> installer,
                               std::function<void()> quit, std::shared_ptr<VelunorCore::MoveReply> reply) {
  auto outcome = VelunorAgent::MoveOutcome::failed;
  try {
    outcome = co_await installer->moveAndRelaunch();
  } catch (...) {
    // Every request ends in one of the two outcomes: a move that broke off
    // leaves the application running where it is.
  }
  if (outcome == VelunorAgent::MoveOutcome::failed) {
    reply->finish(VelunorCore::AppMoveOutcome::failed);
    co_return;
  }
  // The core hears of the relaunch before this process starts to end.
  reply->finish(VelunorCore::AppMoveOutcome::relaunching);
  if (quit) quit();
}

}  // namespace

DesktopAppInstaller::DesktopAppInstaller(std::shared_ptr<VelunorAgent::ApplicationInstalling> installer,
                                         std::function<void()> quit, VelunorPlatform::MainQueue& queue)
    : installer_(std::move(installer)),
      quit_(std::move(quit)),
      queue_(&queue),
      needed_(installer_->location() != VelunorAgent::InstallLocation::installed) {}

void DesktopAppInstaller::moveAndRelaunch(const std::shared_ptr<VelunorCore::MoveReply>& reply) {
  asio::co_spawn(VelunorPlatform::mainExecutor(*queue_), moveTask(installer_, quit_, reply), asio::detached);
}

}  // namespace VelunorPorts
