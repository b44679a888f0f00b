#pragma once

#include "VelunorAgent/Keys/key_event_snapshot.hpp"
#include "VelunorAgent/Keys/key_modifiers.hpp"

namespace VelunorAgent {

// The key events of the application's own windows, for recording a new
// push-to-talk key while the application is in front.
class KeyMonitor {
 public:
  virtual ~KeyMonitor() = default;
  virtual KeyModifiers currentModifiers() = 0;
  // Starts delivering; while started, the first handler stays.
  virtual void start(KeySnapshotHandler handler) = 0;
  virtual void stop() = 0;
};

}  // namespace VelunorAgent
