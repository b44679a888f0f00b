#include "VelunorPorts/desktop_setup_hotkey.hpp"

#include "VelunorPorts/on_main.hpp"

namespace VelunorPorts {

DesktopSetupHotkey::~DesktopSetupHotkey() {
  if (hotkey_ && !queue_->isMain()) queue_->post([kept = std::move(hotkey_)] {});
}

void DesktopSetupHotkey::sessionChanged(bool active) {
  onMain(*queue_, [&] { hotkey_->sessionChanged(active); });
}

void DesktopSetupHotkey::pause(bool paused) {
  onMain(*queue_, [&] { hotkey_->pause(paused, VelunorAgent::PauseOwner::setupWindow); });
}

void DesktopSetupHotkey::refresh() {
  onMain(*queue_, [&] { hotkey_->refresh(); });
}

void DesktopSetupHotkey::retry() {
  onMain(*queue_, [&] { hotkey_->retry(); });
}

}  // namespace VelunorPorts
