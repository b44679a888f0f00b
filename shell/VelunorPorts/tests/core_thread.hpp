#pragma once

#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPorts::testing {

// Makes the call on a thread of its own, as a core thread would, while the
// calling thread serves the main queue; answers once the call returned.
template <class Call>
std::invoke_result_t<Call&> fromCoreThread(VelunorPlatform::MainQueue& queue, Call&& call) {
  using Result = std::invoke_result_t<Call&>;
  if constexpr (std::is_void_v<Result>) {
    std::jthread core{[&] {
      call();
      queue.post([&queue] { queue.stop(); });
    }};
    queue.run();
  } else {
    std::optional<Result> result;
    std::jthread core{[&] {
      result.emplace(call());
      queue.post([&queue] { queue.stop(); });
    }};
    queue.run();
    core.join();
    return std::move(*result);
  }
}

}  // namespace VelunorPorts::testing
