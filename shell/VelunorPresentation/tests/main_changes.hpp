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
  explicit MainChanges(VelunorCore::testing::MainThread& main) : main_(main) {}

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
      if (main_.run(done)) return true;
      lock.lock();
      if (!changed_.wait_for(lock, std::chrono::seconds(30), [&] { return changes_ > seen; })) return false;
    }
  }

 private:
  VelunorCore::testing::MainThread& main_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t changes_ = 0;
};

}  // namespace VelunorPresentation::Testing
