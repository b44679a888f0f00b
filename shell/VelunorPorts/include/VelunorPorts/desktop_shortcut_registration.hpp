#pragma once

#include <memory>

#include "VelunorAgent/Registration/hotkey_registering.hpp"
#include "VelunorCore/generated/settings_port_interfaces_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPorts {

// The shortcut settings' view of the hold keys' registration: what it
// reads, and the pause while a new key is recorded. The registration
// belongs to the main thread; every call runs there, the calling core
// thread waiting.
class DesktopShortcutRegistration final : public VelunorCore::ShortcutRegistration {
 public:
  DesktopShortcutRegistration(std::shared_ptr<VelunorAgent::HotkeyRegistering> hotkey,
                              VelunorPlatform::MainQueue& queue)
      : hotkey_(std::move(hotkey)), queue_(&queue) {}
  // The core lets go of its ports on its own threads; the registration, which
  // may end with this last hold on it, ends on main.
  ~DesktopShortcutRegistration() override;
  DesktopShortcutRegistration(const DesktopShortcutRegistration&) = delete;
  DesktopShortcutRegistration& operator=(const DesktopShortcutRegistration&) = delete;

  // The status, each configured key the core knows with its status, and the
  // replace-selection shortcut.
  VelunorCore::RegistrationReading reading() override;
  void pauseForRecording(bool paused) override;
  void refresh() override;
  void retry() override;

 private:
  std::shared_ptr<VelunorAgent::HotkeyRegistering> hotkey_;
  VelunorPlatform::MainQueue* queue_;
};

}  // namespace VelunorPorts
