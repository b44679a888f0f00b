#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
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

// Holds the screen's task inside its next publish until released, so that
// intents sent meanwhile queue up behind it.
class GateObserver final : public screen::StateObserver {
 public:
  std::string debug_form() const override { return "GateObserver"; }
  void changed(std::uint64_t) override {
    std::unique_lock lock(mutex_);
    if (!armed_) return;
    armed_ = false;
    entered_ = true;
    seen_.notify_all();
    seen_.wait(lock, [&] { return released_; });
  }
  void arm() {
    std::lock_guard lock(mutex_);
    armed_ = true;
    entered_ = released_ = false;
  }
  void wait_entered() {
    std::unique_lock lock(mutex_);
    seen_.wait(lock, [&] { return entered_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    seen_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable seen_;
  bool armed_ = false;
  bool entered_ = false;
  bool released_ = false;
};

inline std::shared_ptr<std::latch> make_latch() { return std::make_shared<std::latch>(1); }

inline std::shared_ptr<DropSignal> drop_signal(const std::shared_ptr<std::latch>& gone) {
  return std::make_shared<DropSignal>(gone);
}

}  // namespace velunor::features::testing
