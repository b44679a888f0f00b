#include "VelunorPorts/mac_setup_hotkey.hpp"

#include "VelunorPorts/on_main.hpp"

namespace VelunorPorts {

MacSetupHotkey::~MacSetupHotkey() {
  if (hotkey_ && !queue_->isMain()) queue_->post([kept = std::move(hotkey_)] {});
}

void MacSetupHotkey::sessionChanged(bool active) {
  onMain(*queue_, [&] { hotkey_->sessionChanged(active); });
}

void MacSetupHotkey::pause(bool paused) {
  onMain(*queue_, [&] { hotkey_->pause(paused, VelunorAgent::PauseOwner::setupWindow); });
}

void MacSetupHotkey::refresh() {
  onMain(*queue_, [&] { hotkey_->refresh(); });
}

void MacSetupHotkey::retry() {
  onMain(*queue_, [&] { hotkey_->retry(); });
}

}  // namespace VelunorPorts
