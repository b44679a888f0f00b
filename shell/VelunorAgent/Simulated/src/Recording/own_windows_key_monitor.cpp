#include "VelunorAgent/Simulated/Recording/own_windows_key_monitor.hpp"

#include "VelunorAgent/Simulated/Keys/session_keys.hpp"

namespace VelunorAgent::Simulated {

OwnWindowsKeyMonitor::OwnWindowsKeyMonitor(VelunorPlatform::Simulated::WorldKeyboard& keyboard)
    : keyboard_(&keyboard), listening_(std::make_shared<std::shared_ptr<VelunorPlatform::Simulated::KeyListening>>()) {}

KeyModifiers OwnWindowsKeyMonitor::currentModifiers() { return modifiersOf(keyboard_->held()); }

void OwnWindowsKeyMonitor::start(KeySnapshotHandler handler) {
  if (*listening_) return;
  *listening_ =
      keyboard_->listenToOwnWindows([handler = std::move(handler)](const VelunorPlatform::Simulated::SessionKey& key) {
        return handler && handler(snapshotOf(key));
      });
}

void OwnWindowsKeyMonitor::stop() {
  if (*listening_) (*listening_)->end();
  listening_->reset();
}

}  // namespace VelunorAgent::Simulated
