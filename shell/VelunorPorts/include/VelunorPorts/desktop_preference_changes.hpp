#pragma once

#include <functional>

#include "VelunorCore/generated/preference_ports_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPorts {

// What the core says after it stored hold keys or a bar setting. Both
// actions run on the main thread and do nothing until the shell installs
// its own, so a change reported before then is dropped.
class DesktopPreferenceChanges final : public VelunorCore::PreferenceChanges {
 public:
  explicit DesktopPreferenceChanges(VelunorPlatform::MainQueue& queue) : queue_(&queue) {}

  void holdKeysChanged() override;
  void barChanged() override;

  // Main thread only.
  std::function<void()> holdKeys = [] {};
  std::function<void()> bar = [] {};

 private:
  VelunorPlatform::MainQueue* queue_;
};

}  // namespace VelunorPorts
