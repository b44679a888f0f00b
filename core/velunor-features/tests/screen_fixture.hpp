#pragma once

#include <gtest/gtest.h>

#include <atomic>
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

// A point a worker stops at until the test lets it go: the test waits
// until the worker has reached it, then releases it.
class Gate {
 public:
  // On the worker: tells that it is here and waits for the release.
  void enter() {
    std::unique_lock lock(mutex_);
    entered_ = true;
    seen_.notify_all();
    seen_.wait(lock, [&] { return released_; });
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
  void reset() {
    std::lock_guard lock(mutex_);
    entered_ = released_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable seen_;
  bool entered_ = false;
  bool released_ = false;
};

// Holds the screen's task inside its next publish until released, so that
// intents sent meanwhile queue up behind it.
class GateObserver final : public screen::StateObserver {
 public:
  std::string debug_form() const override { return "GateObserver"; }
  void changed(std::uint64_t) override {
    if (armed_.exchange(false)) gate_.enter();
  }
  void arm() {
    gate_.reset();
    armed_ = true;
  }
  void wait_entered() { gate_.wait_entered(); }
  void release() { gate_.release(); }

 private:
  std::atomic<bool> armed_{false};
  Gate gate_;
};

inline std::shared_ptr<std::latch> make_latch() { return std::make_shared<std::latch>(1); }

inline std::shared_ptr<DropSignal> drop_signal(const std::shared_ptr<std::latch>& gone) {
  return std::make_shared<DropSignal>(gone);
}

}  // namespace velunor::features::testing
