#pragma once

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace velunor::async {

namespace detail {
// Runs `call` on this thread; on a worker of a runtime, a new worker takes
// this thread's place in the runtime's queue first.
void run_in_place(const std::function<void()>& call);
}  // namespace detail

// Runs `call`, which may block, on the calling thread, so that a runtime
// task may wait for code outside the runtime. On a worker of a runtime a new
// thread, named like the runtime's, starts serving the runtime's queue before
// `call` runs, so the other tasks of the runtime go on meanwhile; the calling
// thread leaves the queue once the task that called has given the thread back,
// so the runtime keeps its number of workers. The task stays on its strand,
// so nothing of it runs twice at once. Outside a runtime, on one of its
// blocking threads, on a thread that has handed its place over already, or
// once the runtime is shutting down, `call` simply runs.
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
