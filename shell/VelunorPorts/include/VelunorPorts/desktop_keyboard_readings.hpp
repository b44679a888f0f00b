#pragma once

#include <memory>
#include <optional>

#include "VelunorAgent/Shortcuts/system_shortcuts.hpp"
#include "VelunorCore/generated/settings_port_interfaces_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPorts {

// Whether a hold key collides with what the system already does with it,
// from the system's shortcut settings read afresh on the main thread.
class DesktopKeyboardReadings final : public VelunorCore::KeyboardReadings {
 public:
  DesktopKeyboardReadings(std::shared_ptr<VelunorAgent::SystemShortcuts> shortcuts, VelunorPlatform::MainQueue& queue)
      : shortcuts_(std::move(shortcuts)), queue_(&queue) {}

  // None for a key without a collision, and for one the shell does not
  // know.
  std::optional<VelunorCore::KeyConflict> conflict(const VelunorCore::HoldKey& key) override;

 private:
  std::shared_ptr<VelunorAgent::SystemShortcuts> shortcuts_;
  VelunorPlatform::MainQueue* queue_;
};

}  // namespace VelunorPorts
