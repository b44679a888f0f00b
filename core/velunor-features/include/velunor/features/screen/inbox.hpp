#pragma once

#include <memory>
#include <utility>

namespace velunor::async {
class RuntimeHandle;
namespace watch {
template <typename T>
class Receiver;
}  // namespace watch
}  // namespace velunor::async

namespace velunor::features::screen {

template <typename Input>
class Inbox;

namespace detail {

// The sending side of a screen's input queue, behind a small interface so that
// screens see no async machinery; its one implementation is in host_task.hpp.
template <typename Input>
class InboxSink {
 public:
  virtual ~InboxSink() = default;
  // Appends `input`, or destroys it at once when the screen has ended.
  virtual void send(Input input) const = 0;
};

struct InboxAccess {
  template <typename Input>
  static const std::shared_ptr<const InboxSink<Input>>& sink(const Inbox<Input>& inbox) noexcept {
    return inbox.sink_;
  }
  template <typename Input>
  static Inbox<Input> make(std::shared_ptr<const InboxSink<Input>> sink) noexcept {
    return Inbox<Input>(std::move(sink));
  }
};

}  // namespace detail

// A sending handle to one screen's input queue: unbounded, first in first
// out, many senders, one receiver (the screen's host task). Every copy counts
// as a sender and keeps the queue open; the queue closes when the last copy
// goes. Sending never blocks; once the screen has ended an input is destroyed
// at once with everything it carries.
template <typename Input>
class Inbox {
 public:
  void send(Input input) const { sink_->send(std::move(input)); }

  // Starts a task on `runtime` that sends `map(value)` for the source's
  // current value at once and then for its latest value after each change
  // (a burst of changes gives one input); it ends, without a further input,
  // when the source's sender or this screen has gone. Defined in
  // host_task.hpp.
  template <typename T, typename Map>
  void follow(const async::RuntimeHandle& runtime, async::watch::Receiver<T> source, Map map) const;

 private:
  friend struct detail::InboxAccess;
  explicit Inbox(std::shared_ptr<const detail::InboxSink<Input>> sink) noexcept : sink_(std::move(sink)) {}

  std::shared_ptr<const detail::InboxSink<Input>> sink_;
};

}  // namespace velunor::features::screen
