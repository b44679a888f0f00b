#pragma once

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPorts {

// Stops the program unless the calling thread is the queue's main thread:
// main-thread state touched from elsewhere is a race that no later check
// could catch.
void assertMain(const VelunorPlatform::MainQueue& queue) noexcept;

// The one way a core thread reaches the main thread. Runs the body on the
// main thread and hands its result, or what it threw, back to the caller:
// inline when the caller is the main thread, otherwise through the main
// queue with the caller blocked until the body has run. A body therefore
// never waits for the thread that called it.
template <class Body>
std::invoke_result_t<Body&> onMain(VelunorPlatform::MainQueue& queue, Body&& body) {
  using Result = std::invoke_result_t<Body&>;
  static_assert(!std::is_reference_v<Result>, "a result crosses threads by value");
  if (queue.isMain()) {
    assertMain(queue);
    return body();
  }
  std::exception_ptr failure;
  if constexpr (std::is_void_v<Result>) {
    queue.dispatchSync([&] {
      assertMain(queue);
      try {
        body();
      } catch (...) {
        failure = std::current_exception();
      }
    });
    if (failure) std::rethrow_exception(failure);
  } else {
    std::optional<Result> result;
    queue.dispatchSync([&] {
      assertMain(queue);
      try {
        result.emplace(body());
      } catch (...) {
        failure = std::current_exception();
      }
    });
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
  }
}

}  // namespace VelunorPorts
