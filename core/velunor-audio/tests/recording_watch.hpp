#pragma once

#include <mutex>
#include <vector>

#include "velunor/audio/watch_sender.hpp"

namespace velunor::audio {

// A watch sender that keeps its value and every update, with whether the
// update woke the receivers.
template <class T>
class RecordingWatch : public WatchSender<T> {
 public:
  struct Update {
    T value;
    bool woke;
    friend bool operator==(const Update&, const Update&) = default;
  };

  explicit RecordingWatch(T initial = T{}) : value_(std::move(initial)) {}

  void send(T value) override { record(std::move(value), true); }
  void send_quietly(T value) override { record(std::move(value), false); }

  T value() const {
    const std::lock_guard lock(mutex_);
    return value_;
  }
  std::vector<Update> updates() const {
    const std::lock_guard lock(mutex_);
    return updates_;
  }

 private:
  void record(T value, bool woke) {
    const std::lock_guard lock(mutex_);
    value_ = value;
    updates_.push_back({std::move(value), woke});
  }

  mutable std::mutex mutex_;
  T value_;
  std::vector<Update> updates_;
};

}  // namespace velunor::audio
