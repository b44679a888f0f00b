#pragma once

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace velunor::async {

namespace detail {
// Runs `call` on this thread; on a worker of a runtime, a helper thread
// serves the runtime's queue until `call` has returned.
void run_in_place(const std::function<void()>& call);
}  // namespace detail

// Runs `call`, which may block, on the calling thread. On a worker of a
// runtime a temporary thread, named like the runtime's, serves the runtime's
// queue while `call` runs and ends once it has returned, so the worker's
// other tasks go on; a task stays on its strand, so nothing runs twice at
// once. Outside a runtime, or on one of its blocking threads, `call` simply
// runs.
template <typename F>
std::invoke_result_t<F&> block_in_place(F&& call) {
  using Result = std::invoke_result_t<F&>;
  if constexpr (std::is_void_v<Result>) {
    detail::run_in_place([&call] { std::invoke(call); });
  } else {
    std::optional<Result> result;
    detail::run_in_place([&call, &result] { result.emplace(std::invoke(call)); });
    return std::move(*result);
  }
}

}  // namespace velunor::async
