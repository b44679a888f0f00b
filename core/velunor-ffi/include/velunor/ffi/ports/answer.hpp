#pragma once

#include <mutex>
#include <optional>
#include <utility>

#include "velunor/async/oneshot.hpp"

namespace velunor::ffi::ports {

// The one-shot slot behind a reply object: the shell may answer from any
// thread, any number of times, and exactly the first answer reaches the
// awaiting core coroutine. The lock only guards taking the sender; the value
// is handed over and anything dropped is destroyed after it is let go, so a
// value whose destructor calls into the shell (a shell object's proxy) never
// runs under it.
template <typename T>
class Answer {
 public:
  explicit Answer(async::oneshot::Sender<T> sender) : sender_(std::move(sender)) {}

  Answer(const Answer&) = delete;
  Answer& operator=(const Answer&) = delete;

  // Delivers the value if no answer came before and the core still waits;
  // otherwise the value is dropped. Never fails.
  void send(T value) {
    std::optional<async::oneshot::Sender<T>> sender;
    {
      std::lock_guard lock(mutex_);
      sender.swap(sender_);
    }
    if (!sender) return;
    auto refused = sender->send(std::move(value));
    static_cast<void>(refused);
  }

  // Takes no answer any more, as if one had come: for a request the core
  // gave up on before it started waiting.
  void close() {
    std::optional<async::oneshot::Sender<T>> sender;
    std::lock_guard lock(mutex_);
    sender.swap(sender_);
  }

  // True once answered, or once the awaiting core coroutine is gone.
  bool is_cancelled() const {
    std::lock_guard lock(mutex_);
    return !sender_ || sender_->is_closed();
  }

  bool is_answered() const {
    std::lock_guard lock(mutex_);
    return !sender_.has_value();
  }

 private:
  mutable std::mutex mutex_;
  std::optional<async::oneshot::Sender<T>> sender_;
};

}  // namespace velunor::ffi::ports
