#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "VelunorCore/generated/microphone_ports_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPresentation {

// Coalesces the core's level calls onto the main thread: a call keeps its
// value as the newest and starts a flush only when none is pending, so a
// burst between two flushes shows its last value once and queues nothing
// else. The lock is never held while calling out.
class LevelRelay final : public VelunorCore::LevelObserver, public std::enable_shared_from_this<LevelRelay> {
 public:
  // `show` runs on the main thread.
  LevelRelay(VelunorPlatform::MainQueue& main, std::function<void(float)> show) : main_(main), show_(std::move(show)) {}

  // Any thread.
  void level(float value) override;
  // Main thread: shows the newest value, if one came since the last flush.
  void flush();

 private:
  VelunorPlatform::MainQueue& main_;
  const std::function<void(float)> show_;
  std::mutex mutex_;
  std::optional<float> latest_;
  bool scheduled_ = false;
};

}  // namespace VelunorPresentation
