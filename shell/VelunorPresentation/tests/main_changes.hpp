#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "core/main_thread.hpp"

namespace VelunorPresentation::Testing {

// Wakes a test thread waiting on what the main thread shows: the stores the
// test follows call `told` after each change they applied on main.
class MainChanges {
 public:
  explicit MainChanges(VelunorCore::testing::MainThread& main) : main_(&main.queue) {}
  // A main queue that a thread of the test's fixture runs.
  explicit MainChanges(VelunorPlatform::MainQueue& main) : main_(&main) {}

  void told() {
    std::lock_guard lock(mutex_);
    ++changes_;
    changed_.notify_all();
  }
  // Blocks until `done`, asked on the main thread after each change, holds.
  bool waitUntil(const std::function<bool()>& done) {
    for (;;) {
      std::unique_lock lock(mutex_);
      const auto seen = changes_;
      lock.unlock();
      bool held = false;
      main_->dispatchSync([&] { held = done(); });
      if (held) return true;
      lock.lock();
      if (!changed_.wait_for(lock, std::chrono::seconds(30), [&] { return changes_ > seen; })) return false;
    }
  }

 private:
  VelunorPlatform::MainQueue* main_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t changes_ = 0;
};

}  // namespace VelunorPresentation::Testing
