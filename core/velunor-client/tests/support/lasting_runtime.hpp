#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>

#include "velunor/async/core_runtime.hpp"

namespace velunor::client::testing {

namespace detail {

// Every lasting runtime of the test process. When the tests have ended, and
// before the process destroys its static objects, each is shut down and its
// threads joined: a test that returns while one of its tasks is still running
// (an upload whose answer is still being decoded) must not leave that task
// running under the statics' destructors.
class LastingRuntimes final : public ::testing::Environment {
 public:
  const std::shared_ptr<async::CoreRuntime>& add(std::shared_ptr<async::CoreRuntime> runtime) {
    std::lock_guard lock(mutex_);
    return runtimes_.emplace_back(std::move(runtime));
  }

  void TearDown() override {
    std::deque<std::shared_ptr<async::CoreRuntime>> runtimes;
    {
      std::lock_guard lock(mutex_);
      runtimes = runtimes_;
    }
    for (const auto& runtime : runtimes) runtime->shutdown_and_join();
  }

 private:
  std::mutex mutex_;
  std::deque<std::shared_ptr<async::CoreRuntime>> runtimes_;  // never destroyed, see below
};

// The framework keeps its environments until the process ends, so the
// runtimes are never destroyed: a finished task lets go of its runtime on a
// worker thread, after its result was delivered.
inline LastingRuntimes& lasting_runtimes() {
  static auto* const registry = static_cast<LastingRuntimes*>(::testing::AddGlobalTestEnvironment(new LastingRuntimes));
  return *registry;
}

// Registered before the tests run, so that its end is never missed.
inline LastingRuntimes& lasting_runtimes_registered = lasting_runtimes();

}  // namespace detail

// A runtime with `workers` threads named `name` for the rest of the test
// process, shut down and joined once the tests have ended.
inline const std::shared_ptr<async::CoreRuntime>& lasting_runtime(std::size_t workers, std::string_view name) {
  return detail::lasting_runtimes().add(async::CoreRuntime::with_workers(workers, name).value());
}

}  // namespace velunor::client::testing
