#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "VelunorCore/generated/screen_ports_objects.hpp"

namespace VelunorScreenSupport::Testing {

// A screen as the core keeps one, for the tellings a core cannot be made to
// produce on demand: a state, its revision and its observers, each of which
// is told the current revision when it registers.
template <typename State, typename Intent>
class HeldScreen {
 public:
  explicit HeldScreen(State state) : state_(std::move(state)) {}

  State state() {
    std::lock_guard lock(mutex_);
    ++reads_;
    return state_;
  }
  void send(const Intent& intent) {
    std::lock_guard lock(mutex_);
    sent_.push_back(intent);
  }
  void observe(const std::shared_ptr<VelunorCore::ScreenObserver>& observer) {
    std::uint64_t revision = 0;
    {
      std::lock_guard lock(mutex_);
      observers_.push_back(observer);
      revision = revision_;
    }
    (void)observer->changed(revision);
  }

  // A new state under a revision, told to nobody yet.
  void hold(State state, std::uint64_t revision) {
    std::lock_guard lock(mutex_);
    state_ = std::move(state);
    revision_ = revision;
  }
  void tell(std::uint64_t revision) {
    std::vector<std::shared_ptr<VelunorCore::ScreenObserver>> observers;
    {
      std::lock_guard lock(mutex_);
      observers = observers_;
    }
    for (const auto& observer : observers) (void)observer->changed(revision);
  }

  int reads() {
    std::lock_guard lock(mutex_);
    return reads_;
  }
  std::vector<Intent> sent() {
    std::lock_guard lock(mutex_);
    return sent_;
  }

 private:
  std::mutex mutex_;
  State state_;
  std::uint64_t revision_ = 0;
  int reads_ = 0;
  std::vector<Intent> sent_;
  std::vector<std::shared_ptr<VelunorCore::ScreenObserver>> observers_;
};

}  // namespace VelunorScreenSupport::Testing
