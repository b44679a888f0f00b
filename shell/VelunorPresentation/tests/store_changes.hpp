#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "core/main_thread.hpp"

namespace VelunorPresentation::Testing {

// The changes stores applied on the main thread, told from there, so that
// the test thread waits for a state instead of polling for it.
class StoreChanges {
 public:
  void told() {
    std::lock_guard lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  // Blocks until `done`, asked on the main thread after each change told,
  // holds; false when no change came for 30 seconds.
  bool waitUntil(VelunorCore::testing::MainThread& main, const std::function<bool()>& done) {
    for (;;) {
      std::unique_lock lock(mutex_);
      const auto seen = count_;
      lock.unlock();
      if (main.run(done)) return true;
      lock.lock();
      if (!changed_.wait_for(lock, std::chrono::seconds(30), [&] { return count_ > seen; })) return false;
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t count_ = 0;
};

}  // namespace VelunorPresentation::Testing
