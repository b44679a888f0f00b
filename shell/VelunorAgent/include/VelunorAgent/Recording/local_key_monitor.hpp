#pragma once

#include <memory>

#include "VelunorAgent/Recording/key_monitor.hpp"
#include "VelunorPlatform/Events/keyboard_events.hpp"

namespace VelunorAgent {

// The platform's monitor while started.
struct MonitorBox {
  std::shared_ptr<VelunorPlatform::LocalMonitor> token;
};

// The in-application key monitor over the platform's local event monitor:
// key down, key up and flags changed of this application's windows. Every
// copy drives the same monitor.
class LocalKeyMonitor final : public KeyMonitor {
 public:
  explicit LocalKeyMonitor(VelunorPlatform::KeyboardEvents& events);

  KeyModifiers currentModifiers() override;
  void start(KeySnapshotHandler handler) override;
  void stop() override;

 private:
  VelunorPlatform::KeyboardEvents* events_;
  std::shared_ptr<MonitorBox> box_;
};

}  // namespace VelunorAgent
