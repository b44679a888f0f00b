#pragma once

#include <memory>

#include "VelunorAgent/Registration/hotkey_registering.hpp"
#include "VelunorCore/generated/setup_ports_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPorts {

// The setup flow's hold on the hold keys' registration: the session it
// signed in, and the pause while its window is open. Every call runs on the
// main thread, the calling core thread waiting.
class DesktopSetupHotkey final : public VelunorCore::SetupHotkey {
 public:
  DesktopSetupHotkey(std::shared_ptr<VelunorAgent::HotkeyRegistering> hotkey, VelunorPlatform::MainQueue& queue)
      : hotkey_(std::move(hotkey)), queue_(&queue) {}
  // The core frees its ports on its own threads: a last hold on the
  // registration is let go on main, where it stops observing.
  ~DesktopSetupHotkey() override;

  void sessionChanged(bool active) override;
  void pause(bool paused) override;
  void refresh() override;
  void retry() override;

 private:
  std::shared_ptr<VelunorAgent::HotkeyRegistering> hotkey_;
  VelunorPlatform::MainQueue* queue_;
};

}  // namespace VelunorPorts
