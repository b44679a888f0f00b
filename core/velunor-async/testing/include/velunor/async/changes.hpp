#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace velunor::async {

// A state other threads change and a test waits for: whoever changes it
// calls notify(), and a wait blocks between notifications, re-checking its
// condition at each one, so a waiting test never spins.
class Changes {
 public:
  void notify() {
    {
      // Counting under the lock orders this change after the generation a
      // waiter read before its last check.
      std::lock_guard lock(mutex_);
      ++generation_;
    }
    changed_.notify_all();
  }
  // How many changes were told so far.
  std::uint64_t generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
  }
  // Blocks until `done` holds, re-checking it after each change. The check
  // runs outside the lock, so it may take any lock of the code it watches,
  // even one held by a thread that is telling a change.
  template <class Predicate>
  void wait_until(Predicate done) const {
    for (;;) {
      const std::uint64_t seen = generation();
      if (done()) return;
      wait_past(seen);
    }
  }
  // As wait_until, giving up at the limit; whether the condition held.
  template <class Predicate, class Rep, class Period>
  bool wait_until_for(Predicate done, std::chrono::duration<Rep, Period> limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const std::uint64_t seen = generation();
      if (done()) return true;
      if (!wait_past(seen, deadline)) return static_cast<bool>(done());
    }
  }
  // Blocks until a change after `seen` was told.
  void wait_past(std::uint64_t seen) const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return generation_ != seen; });
  }
  // Blocks until a change after `seen` was told, or the deadline passed;
  // whether one was.
  bool wait_past(std::uint64_t seen, std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, [&] { return generation_ != seen; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::uint64_t generation_ = 0;
};

// The changes every fake of the test libraries tells: its sleepers, its
// servers, its recorders. A test waiting on any of them blocks here.
Changes& test_changes();

// Tells test_changes() when it goes out of scope: declared before a fake's
// own lock, it tells once the change is made and that lock released.
struct TellsOnExit {
  TellsOnExit() = default;
  TellsOnExit(const TellsOnExit&) = delete;
  TellsOnExit& operator=(const TellsOnExit&) = delete;
  ~TellsOnExit() { test_changes().notify(); }
};

}  // namespace velunor::async
