#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "velunor/async/core_runtime.hpp"
#include "velunor/features/context/app_context.hpp"
#include "velunor/features/screen/host_task.hpp"
#include "velunor/features/testing/screens.hpp"

namespace {

using namespace velunor;
using features::testing::CounterInput;
using features::testing::CounterScreen;
using features::testing::CounterState;

// Publishes the revision it was told for the benchmark's thread to wait on.
class LatestRevision final : public features::screen::StateObserver {
 public:
  void changed(std::uint64_t revision) override {
    latest.store(revision, std::memory_order_release);
    latest.notify_one();
  }
  std::string debug_form() const override { return "LatestRevision"; }

  void wait_past(std::uint64_t seen) const {
    while (latest.load(std::memory_order_acquire) <= seen) latest.wait(seen, std::memory_order_acquire);
  }

  std::atomic<std::uint64_t> latest{0};
};

// One small input from `send` until the observer is told its revision.
void BM_ScreenHostSendToObserver(benchmark::State& state) {
  auto runtime = async::CoreRuntime::with_workers(2, "velunor-core").value();
  features::context::AppContext context(protocol::generated::Platform::macos, features::links::Links{});
  auto host =
      features::screen::ScreenHost<CounterScreen>::spawn(runtime->handle(), CounterScreen(), context.subscribe());
  auto observer = std::make_shared<LatestRevision>();
  host.observe(observer);
  std::uint64_t revision = 1;
  for (auto _ : state) {
    host.send(features::testing::add(1));
    observer->wait_past(revision);
    ++revision;
  }
  runtime->shutdown_and_join();
}
BENCHMARK(BM_ScreenHostSendToObserver)->UseRealTime();

// The same reducer behind a plain mutex and condition-variable queue with a
// thread of its own: the floor the host's round trip is measured against.
class PlainQueue {
 public:
  explicit PlainQueue(std::shared_ptr<LatestRevision> observer)
      : observer_(std::move(observer)), consumer_([this] { consume(); }) {}
  ~PlainQueue() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    ready_.notify_one();
    consumer_.join();
  }

  void send(CounterInput input) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(input));
    }
    ready_.notify_one();
  }

 private:
  class NoSink final : public features::screen::detail::InboxSink<CounterInput> {
    void send(CounterInput) const override {}
  };

  void consume() {
    CounterScreen screen;
    const features::context::ContextFacts facts;
    const auto inbox = features::screen::detail::InboxAccess::make<CounterInput>(std::make_shared<NoSink>());
    CounterState shown = screen.state(facts);
    std::uint64_t revision = 1;
    for (;;) {
      std::optional<CounterInput> input;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return ended_ || !queue_.empty(); });
        if (queue_.empty()) return;
        input.emplace(std::move(queue_.front()));
        queue_.pop_front();
      }
      screen.input(std::move(*input), facts, inbox);
      CounterState next = screen.state(facts);
      if (next == shown) continue;
      shown = next;
      observer_->changed(++revision);
    }
  }

  std::shared_ptr<LatestRevision> observer_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<CounterInput> queue_;
  bool ended_ = false;
  std::thread consumer_;
};

void BM_PlainQueueSendToObserver(benchmark::State& state) {
  auto observer = std::make_shared<LatestRevision>();
  observer->latest = 1;
  PlainQueue queue(observer);
  std::uint64_t revision = 1;
  for (auto _ : state) {
    queue.send(features::testing::add(1));
    observer->wait_past(revision);
    ++revision;
  }
}
BENCHMARK(BM_PlainQueueSendToObserver)->UseRealTime();

}  // namespace
