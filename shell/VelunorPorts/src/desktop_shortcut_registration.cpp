#include "VelunorPorts/desktop_shortcut_registration.hpp"

#include "VelunorPorts/key_registration.hpp"
#include "VelunorPorts/on_main.hpp"

namespace VelunorPorts {

DesktopShortcutRegistration::~DesktopShortcutRegistration() {
  if (hotkey_ && !queue_->isMain()) queue_->post([kept = std::move(hotkey_)] {});
}

VelunorCore::RegistrationReading DesktopShortcutRegistration::reading() {
  return onMain(*queue_, [&] {
    VelunorCore::RegistrationReading reading{
        keyRegistration(hotkey_->status()), {}, replacementShortcut(hotkey_->replacement())};
    for (const auto& entry : hotkey_->registrations()) {
      const auto key = coreKey(entry.key);
      if (!key) continue;
      reading.registrations.push_back({*key, keyRegistration(entry.status)});
    }
    return reading;
  });
}

void DesktopShortcutRegistration::pauseForRecording(bool paused) {
  onMain(*queue_, [&] { hotkey_->pause(paused, VelunorAgent::PauseOwner::keyRecording); });
}

void DesktopShortcutRegistration::refresh() {
  onMain(*queue_, [&] { hotkey_->refresh(); });
}

void DesktopShortcutRegistration::retry() {
  onMain(*queue_, [&] { hotkey_->retry(); });
}

}  // namespace VelunorPorts
