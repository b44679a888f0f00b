#pragma once

#include <functional>
#include <future>
#include <utility>

namespace VelunorPlatform {

// A call that answers through a callback, waited for on the calling thread
// until it answers: `start` is handed the callback, which may run on any
// thread, at once or later. For a caller with no loop of its own to take
// the answer back to (a core's port that answers in place, a benchmark, a
// test); a caller with a loop awaits the answer instead.
template <typename T, typename Start>
T waitedAnswer(Start&& start) {
  std::promise<T> promise;
  auto answered = promise.get_future();
  std::forward<Start>(start)(
      std::move_only_function<void(T)>([&promise](T value) { promise.set_value(std::move(value)); }));
  return answered.get();
}

}  // namespace VelunorPlatform
