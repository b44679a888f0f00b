#include "VelunorAgent/System/login_item.hpp"

namespace VelunorAgent {

namespace Status = VelunorPlatform::AppServiceStatus;

LoginItemStatus MainAppLoginItem::status() {
  switch (services_->mainAppStatus()) {
    case Status::notRegistered:
    case Status::notFound:
      return LoginItemStatus::off;
    case Status::enabled:
      return LoginItemStatus::on;
    case Status::requiresApproval:
      return LoginItemStatus::needsApproval;
    default:
      return LoginItemStatus::unavailable;
  }
}

std::expected<void, LoginItemFailure> MainAppLoginItem::enable() {
  if (auto done = services_->registerMainApp(); !done) return std::unexpected(LoginItemFailure{done.error()});
  return {};
}

std::expected<void, LoginItemFailure> MainAppLoginItem::disable() {
  if (auto done = services_->unregisterMainApp(); !done) return std::unexpected(LoginItemFailure{done.error()});
  return {};
}

void MainAppLoginItem::openLoginItems() { services_->openSystemSettingsLoginItems(); }

}  // namespace VelunorAgent
