#include "VelunorAgent/System/login_item.hpp"

namespace VelunorAgent {

LoginItemStatus AutostartLoginItem::status() {
  return autostart_->startsAtLogin() ? LoginItemStatus::on : LoginItemStatus::off;
}

std::expected<void, LoginItemFailure> AutostartLoginItem::enable() {
  if (auto done = autostart_->add(); !done) return std::unexpected(LoginItemFailure{done.error()});
  return {};
}

std::expected<void, LoginItemFailure> AutostartLoginItem::disable() {
  if (auto done = autostart_->remove(); !done) return std::unexpected(LoginItemFailure{done.error()});
  return {};
}

void AutostartLoginItem::openLoginItems() { autostart_->showEntries(); }

}  // namespace VelunorAgent
