#include "VelunorPorts/system_settings_ports.hpp"

#include "VelunorPorts/on_main.hpp"

namespace VelunorPorts {

using VelunorAgent::LoginItemStatus;
using VelunorAgent::SystemSettingsPane;
using VelunorCore::LoginStatus;
using VelunorCore::PlatformSettingsPane;

LoginStatus DesktopLoginItems::status() {
  return onMain(*queue_, [&] {
    switch (item_->status()) {
      case LoginItemStatus::off:
        return LoginStatus::off;
      case LoginItemStatus::on:
        return LoginStatus::on;
      case LoginItemStatus::needsApproval:
        return LoginStatus::needsApproval;
      case LoginItemStatus::unavailable:
        break;
    }
    return LoginStatus::unavailable;
  });
}

bool DesktopLoginItems::set(bool on) {
  return onMain(*queue_, [&] {
    try {
      return (on ? item_->enable() : item_->disable()).has_value();
    } catch (...) {
      return false;
    }
  });
}

void DesktopLoginItems::openLoginItems() {
  onMain(*queue_, [&] { item_->openLoginItems(); });
}

bool DesktopPlatformSettings::openPane(const PlatformSettingsPane& pane) {
  const auto shellPane = [&] {
    switch (pane) {
      case PlatformSettingsPane::keyboard:
        return SystemSettingsPane::keyboard;
      case PlatformSettingsPane::accessibility:
        return SystemSettingsPane::accessibility;
      case PlatformSettingsPane::microphone:
        break;
    }
    return SystemSettingsPane::microphone;
  }();
  return onMain(*queue_, [&] { return opener_->open(shellPane); });
}

}  // namespace VelunorPorts
