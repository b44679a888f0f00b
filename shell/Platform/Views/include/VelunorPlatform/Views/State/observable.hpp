#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace VelunorPlatform::Views {

// Whoever wants to hear that a value it read has changed: a window that
// rendered from it, or a one-shot tracker.
class ObservationSink {
 public:
  virtual ~ObservationSink() = default;
  virtual void valueChanged() = 0;
};

// The reads of one render (or one tracked read), on the calling thread.
// Observable values report each read to the innermost recording.
class ObservationScope {
 public:
  explicit ObservationScope(std::weak_ptr<ObservationSink> sink);
  ~ObservationScope();
  ObservationScope(const ObservationScope&) = delete;
  ObservationScope& operator=(const ObservationScope&) = delete;

  // The sink of the innermost recording on this thread, or none.
  static std::weak_ptr<ObservationSink> current();

 private:
  std::weak_ptr<ObservationSink> sink_;
  ObservationScope* outer_;
};

// The readers of one value: each hears of the next change once, then must
// read again to hear of a later one.
class ObserverList {
 public:
  void recordRead();
  void notify();

 private:
  std::vector<std::weak_ptr<ObservationSink>> readers_;
};

// A value of a model whose reads are recorded: a write of an equal value
// notifies no one; any other write notifies those who read it since their
// last notification. Used on the main thread.
template <typename T>
class Observable {
 public:
  Observable() = default;
  explicit Observable(T value) : value_(std::move(value)) {}
  Observable(const Observable&) = delete;
  Observable& operator=(const Observable&) = delete;

  const T& get() const {
    readers_.recordRead();
    return value_;
  }
  // The value without recording the read (for the model's own logic).
  const T& peek() const noexcept { return value_; }
  void set(T value) {
    if (value == value_) return;
    value_ = std::move(value);
    readers_.notify();
  }

 private:
  T value_{};
  mutable ObserverList readers_;
};

// Runs `read` recording what it reads, and calls `onChange` once, at the
// first later change of any of it; keep the returned handle for as long as
// the change matters (dropping it cancels).
std::shared_ptr<void> trackOnce(const std::function<void()>& read, std::function<void()> onChange);

}  // namespace VelunorPlatform::Views
