#pragma once

#include <memory>

#include "VelunorAgent/Recording/key_monitor.hpp"
#include "VelunorPlatform/Simulated/world_keyboard.hpp"

namespace VelunorAgent::Simulated {

// The key monitor of the simulated desktop: the keys that reach this
// process's own windows, each one the handler takes kept from the window.
// Every copy drives the same monitor.
class OwnWindowsKeyMonitor final : public KeyMonitor {
 public:
  explicit OwnWindowsKeyMonitor(VelunorPlatform::Simulated::WorldKeyboard& keyboard);

  KeyModifiers currentModifiers() override;
  void start(KeySnapshotHandler handler) override;
  void stop() override;

 private:
  VelunorPlatform::Simulated::WorldKeyboard* keyboard_;
  // The listener while started.
  std::shared_ptr<std::shared_ptr<VelunorPlatform::Simulated::KeyListening>> listening_;
};

}  // namespace VelunorAgent::Simulated
