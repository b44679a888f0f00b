#pragma once

#include <memory>

#include "VelunorCore/generated/microphone_ports_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Views/State/observable.hpp"

namespace VelunorPresentation {

class LevelRelay;

// The microphone's latest level as the core metered it, observable by the
// views that draw it. The core reports levels through `observer()` from its
// own threads, far more often than a view needs; they reach the store on
// the main thread at most once per turn, the newest one only. Main thread,
// except `observer()`, which the core calls on any.
class MicrophoneLevelStore : public std::enable_shared_from_this<MicrophoneLevelStore> {
  struct Private {};

 public:
  // The relay holds the store weakly, so the store is shared from the start.
  static std::shared_ptr<MicrophoneLevelStore> make(VelunorPlatform::MainQueue& main);
  explicit MicrophoneLevelStore(Private) {}

  // 0 until the core reports; the read is recorded for the view that makes it.
  float level() const { return level_.get(); }
  // The observer to hand to the core.
  std::shared_ptr<VelunorCore::LevelObserver> observer() const;

 private:
  VelunorPlatform::Views::Observable<float> level_{0.0F};
  std::shared_ptr<LevelRelay> relay_;
};

}  // namespace VelunorPresentation
