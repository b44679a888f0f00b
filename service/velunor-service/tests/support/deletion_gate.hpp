#pragma once

// Holds an account's deletion before the step a test names, so that the
// test reads the status between two steps, or stops the service there; and
// tells the test when the deletion has come to it.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "velunor/service/api/account_deletions.hpp"

namespace velunor::service::testing {

class DeletionGate {
 public:
  // Holds the deletion before `step` ("userDataRemoved"...), none: before
  // no step.
  void hold_before(std::optional<std::string> step) {
    std::lock_guard lock(mutex_);
    held_at_ = std::move(step);
    waiting_ = false;
    changed_.notify_all();
  }

  // Waits until the deletion is held; false when it was not within a minute.
  bool wait_held() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1), [this] { return waiting_; });
  }

  // The steps the deletion came to, in order.
  std::vector<std::string> reached() const {
    std::lock_guard lock(mutex_);
    return reached_;
  }

  api::BeforeDeletionStep hook() {
    return [this](std::string_view step, std::stop_token stop) {
      std::unique_lock lock(mutex_);
      reached_.emplace_back(step);
      if (held_at_ != step) return true;
      waiting_ = true;
      changed_.notify_all();
      // Let go when the test holds it elsewhere; a service stopped meanwhile
      // ends before the step, as a killed one would.
      changed_.wait(lock, stop, [&] { return held_at_ != step; });
      waiting_ = false;
      return !stop.stop_requested();
    };
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::optional<std::string> held_at_;
  bool waiting_ = false;
  std::vector<std::string> reached_;
};

}  // namespace velunor::service::testing
