#include "VelunorPorts/mac_shortcut_registration.hpp"

#include <type_traits>
#include <variant>

#include "VelunorPorts/key_registration.hpp"
#include "VelunorPorts/on_main.hpp"

namespace VelunorPorts {

using VelunorAgent::ReplacementShortcutStatus;
using VelunorCore::ReplacementShortcut;

namespace {

ReplacementShortcut replacementShortcut(const ReplacementShortcutStatus& status) {
  return std::visit(
      [](const auto& known) -> ReplacementShortcut {
        using Case = std::decay_t<decltype(known)>;
        if constexpr (std::is_same_v<Case, ReplacementShortcutStatus::unavailable>) {
          return {ReplacementShortcut::unavailable{}};
        } else {
          const auto key = coreKey(known.shortcut.key);
          if (!key) return {ReplacementShortcut::unavailable{}};
          if constexpr (std::is_same_v<Case, ReplacementShortcutStatus::rejected>) {
            return {ReplacementShortcut::rejected{*key, known.conflict}};
          } else {
            return {ReplacementShortcut::registered{*key}};
          }
        }
      },
      status.value);
}

}  // namespace

VelunorCore::RegistrationReading MacShortcutRegistration::reading() {
  return onMain(*queue_, [&] {
    VelunorCore::RegistrationReading reading{keyRegistration(hotkey_->status()), {},
                                             replacementShortcut(hotkey_->replacement())};
    for (const auto& entry : hotkey_->registrations()) {
      const auto key = coreKey(entry.key);
      if (!key) continue;
      reading.registrations.push_back({*key, keyRegistration(entry.status)});
    }
    return reading;
  });
}

void MacShortcutRegistration::pauseForRecording(bool paused) {
  onMain(*queue_, [&] { hotkey_->pause(paused, VelunorAgent::PauseOwner::keyRecording); });
}

void MacShortcutRegistration::refresh() {
  onMain(*queue_, [&] { hotkey_->refresh(); });
}

void MacShortcutRegistration::retry() {
  onMain(*queue_, [&] { hotkey_->retry(); });
}

}  // namespace VelunorPorts
