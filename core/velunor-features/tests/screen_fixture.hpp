#pragma once

#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <utility>

#include "velunor/async/core_runtime.hpp"
#include "velunor/features/context/app_context.hpp"
#include "velunor/features/screen/host_task.hpp"
#include "velunor/features/testing/recording_observer.hpp"
#include "velunor/features/testing/screens.hpp"

namespace velunor::features::testing {

inline std::shared_ptr<async::CoreRuntime> two_worker_runtime() {
  return async::CoreRuntime::with_workers(2, "velunor-core").value();
}

// A core runtime with two workers and an application context for the test's
// screens; the runtime is shut down and joined when the test ends.
class ScreenTest : public ::testing::Test {
 protected:
  void TearDown() override { runtime_->shutdown_and_join(); }

  template <typename S>
  screen::ScreenHost<S> spawn(S screen) {
    return screen::ScreenHost<S>::spawn(runtime_->handle(), std::move(screen), context_.subscribe());
  }

  std::shared_ptr<RecordingObserver> observe_with(const auto& host) {
    auto observer = std::make_shared<RecordingObserver>();
    host.observe(observer);
    return observer;
  }

  std::shared_ptr<async::CoreRuntime> runtime_ = two_worker_runtime();
  context::AppContext context_{protocol::generated::Platform::macos, links::Links{}};
};

inline std::shared_ptr<std::latch> make_latch() { return std::make_shared<std::latch>(1); }

inline std::shared_ptr<DropSignal> drop_signal(const std::shared_ptr<std::latch>& gone) {
  return std::make_shared<DropSignal>(gone);
}

}  // namespace velunor::features::testing
