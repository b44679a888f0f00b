#pragma once

// The two ways a screen store pulls a screen's state once told of a change:
// inside `changed`, on the core's thread, or by posting the pull to the main
// thread. Each keeps what it pulled; the main-thread one applies a pull only
// when its revision is newer than the one it applied last, as the stores do.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "VelunorCore/generated/screen_ports_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorCore::testing {

template <class Screen>
class PulledStates : public ScreenObserver {
 public:
  using State = decltype(std::declval<const Screen&>().state());
  struct Pulled {
    // The revision `changed` told, and the one read before the state.
    std::uint64_t told;
    std::uint64_t revision;
    State state;
  };

  // The screen is held weakly: the core holds the observer for the screen's
  // life, and the observer must not keep the screen.
  explicit PulledStates(const std::shared_ptr<Screen>& screen) : screen_(screen) {}

  std::vector<Pulled> pulled() const {
    std::lock_guard lock(mutex_);
    return pulled_;
  }
  // Blocks until the latest state pulled meets `done`; false at a limit only
  // a failing test reaches.
  bool waitUntil(const std::function<bool(const State&)>& done) const {
    std::unique_lock lock(mutex_);
    return told_.wait_for(lock, std::chrono::seconds(30),
                          [&] { return !pulled_.empty() && done(pulled_.back().state); });
  }

 protected:
  // Reads the revision, then the state, which is at least that new. One
  // pull at a time: `observe` tells the current revision on the caller's
  // thread while a publication may tell the next on the core's, and pulls
  // kept in another order than they read would seem to go back.
  void pull(std::uint64_t told) {
    const auto screen = screen_.lock();
    if (!screen) return;
    std::lock_guard pulling(pulling_);
    const auto revision = screen->revision();
    auto state = screen->state();
    {
      std::lock_guard lock(mutex_);
      if (keepsNewerOnly_ && !pulled_.empty() && revision <= pulled_.back().revision) return;
      pulled_.push_back(Pulled{told, revision, std::move(state)});
    }
    told_.notify_all();
  }
  void keepNewerOnly() { keepsNewerOnly_ = true; }

 private:
  std::weak_ptr<Screen> screen_;
  bool keepsNewerOnly_ = false;
  std::mutex pulling_;
  mutable std::mutex mutex_;
  mutable std::condition_variable told_;
  std::vector<Pulled> pulled_;
};

// Pulls inside `changed`, on the core's thread.
template <class Screen>
class PullingObserver final : public PulledStates<Screen> {
 public:
  using PulledStates<Screen>::PulledStates;
  std::expected<void, BoundaryError<PortFailure>> changed(std::uint64_t revision) override {
    this->pull(revision);
    return {};
  }
};

// Posts the pull to main and applies only a newer revision.
template <class Screen>
class MainPullingObserver final : public PulledStates<Screen>,
                                  public std::enable_shared_from_this<MainPullingObserver<Screen>> {
 public:
  MainPullingObserver(const std::shared_ptr<Screen>& screen, VelunorPlatform::MainQueue& main)
      : PulledStates<Screen>(screen), main_(main) {
    this->keepNewerOnly();
  }
  std::expected<void, BoundaryError<PortFailure>> changed(std::uint64_t revision) override {
    // The work may run after the core let the observer go.
    main_.post([self = this->weak_from_this(), revision] {
      if (const auto kept = self.lock()) kept->pull(revision);
    });
    return {};
  }

 private:
  VelunorPlatform::MainQueue& main_;
};

}  // namespace VelunorCore::testing
