#pragma once

// The shell's main thread for tests that need one apart from the test's own:
// a main queue run by a thread of the test's.

#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorCore::testing {

class MainThread {
 public:
  MainThread() : thread_([this] { queue.run(); }) {
    queue.dispatchSync([this] { id_ = std::this_thread::get_id(); });
  }
  ~MainThread() {
    queue.stop();
    thread_.join();
  }
  MainThread(const MainThread&) = delete;
  MainThread& operator=(const MainThread&) = delete;

  // Runs the work on main and answers its value once it is done.
  template <typename F>
  std::invoke_result_t<F> run(F work) {
    using R = std::invoke_result_t<F>;
    if constexpr (std::is_void_v<R>) {
      queue.dispatchSync(work);
    } else {
      std::optional<R> value;
      queue.dispatchSync([&] { value.emplace(work()); });
      return std::move(*value);
    }
  }
  std::thread::id id() const { return id_; }

  VelunorPlatform::MainQueue queue{1};

 private:
  std::thread thread_;
  std::thread::id id_;
};

}  // namespace VelunorCore::testing
