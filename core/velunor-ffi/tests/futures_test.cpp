// Futures of async calls as the shell drives them: polled with C
// continuations, completed and freed through the real exports, their work a
// coroutine on the real core runtime that the test ends when it chooses.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <thread>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "sample_buffers.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/async/oneshot.hpp"
#include "velunor/ffi/future.hpp"
#include "velunor/ffi/generated/velunor_core.h"

namespace {

using velunor::ffi::FutureCompletion;
using velunor::ffi::FutureOutcome;
using velunor::ffi::testing::Bytes;
namespace async = velunor::async;

// Every continuation call, in order, as (data, poll result).
struct Told {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::uint64_t, std::int8_t>> calls;

  void wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return calls.size() >= count; });
  }
  std::vector<std::pair<std::uint64_t, std::int8_t>> seen() {
    std::lock_guard lock(mutex);
    return calls;
  }
};

Told* told = nullptr;

void continuation(std::uint64_t data, std::int8_t result) {
  std::lock_guard lock(told->mutex);
  told->calls.emplace_back(data, result);
  told->changed.notify_all();
}

// Sets its promise when the work's frame goes: finished, aborted, or
// dropped before it ran.
struct Ended {
  explicit Ended(std::shared_ptr<std::promise<void>> ended) : promise(std::move(ended)) {}
  Ended(Ended&&) noexcept = default;
  ~Ended() {
    if (promise) promise->set_value();
  }
  std::shared_ptr<std::promise<void>> promise;
};

boost::asio::awaitable<void> work(FutureCompletion done, async::oneshot::Receiver<FutureOutcome> outcome,
                                  [[maybe_unused]] Ended ended) {
  auto receiving = outcome.receive();
  auto received = co_await std::move(receiving);
  if (received) std::move(done).finish(*received);
}

class Futures : public ::testing::Test {
 protected:
  void SetUp() override { told = &calls; }
  // The runtime's threads have ended before the calls go: a future's late
  // continuation (one cancelled or freed as the test ended) runs on them.
  void TearDown() override {
    runtime_->shutdown_and_join();
    told = nullptr;
  }

  // A future whose work waits for end() and then finishes with its outcome.
  std::uint64_t make() {
    auto [sender, receiver] = async::oneshot::channel<FutureOutcome>();
    outcome_ = std::move(sender);
    auto ended = std::make_shared<std::promise<void>>();
    ended_ = ended->get_future();
    return velunor::ffi::make_future([this, receiver = std::move(receiver), ended](FutureCompletion done) mutable {
      if (on_start) on_start();
      auto task = std::make_shared<async::JoinHandle<void>>(
          runtime_->handle().spawn(work(std::move(done), std::move(receiver), Ended(ended))));
      ++started_;
      return [task] { task->abort(); };
    });
  }
  void end(FutureOutcome outcome) { (void)outcome_->send(outcome); }
  // Waits until the work is over, finished or aborted.
  void wait_for_work() { ended_.get(); }

  std::shared_ptr<async::CoreRuntime> runtime_ = async::CoreRuntime::with_workers(2, "velunor-core").value();
  std::optional<async::oneshot::Sender<FutureOutcome>> outcome_;
  std::future<void> ended_;
  int started_ = 0;
  Told calls;
  // Runs inside the first poll, as the work starts.
  std::function<void()> on_start;
};

CoreCallStatus untouched() { return CoreCallStatus{0, CoreBuffer{0, 0, nullptr}}; }

TEST_F(Futures, TwoPollsBeforeTheEndTellTheFirstAtOnceAndTheSecondAtTheWakeUp) {
  const auto future = make();
  velunor_ffi_future_poll_i8(future, continuation, 1);
  EXPECT_TRUE(calls.seen().empty());
  EXPECT_EQ(started_, 1);
  velunor_ffi_future_poll_i8(future, continuation, 2);
  EXPECT_EQ(calls.seen(), (std::vector<std::pair<std::uint64_t, std::int8_t>>{{1, 1}}));
  EXPECT_EQ(started_, 1) << "the work starts once";

  end(FutureOutcome{untouched(), 1, {}});
  calls.wait_for(2);
  velunor_ffi_future_poll_i8(future, continuation, 3);
  EXPECT_EQ(calls.seen(), (std::vector<std::pair<std::uint64_t, std::int8_t>>{{1, 1}, {2, 1}, {3, 0}}));

  auto status = untouched();
  EXPECT_EQ(velunor_ffi_future_complete_i8(future, &status), 1);
  EXPECT_EQ(status.code, 0);
  velunor_ffi_future_free_i8(future);
  EXPECT_EQ(calls.seen().size(), 3u) << "each poll told its continuation once";
}

TEST_F(Futures, ABufferFutureCompletesOnceThenAnswersCancelled) {
  const auto future = make();
  velunor_ffi_future_poll_core_buffer(future, continuation, 7);
  end(FutureOutcome{untouched(), 0, velunor::ffi::testing::shell_buffer({1, 2, 3})});
  calls.wait_for(1);

  auto status = untouched();
  EXPECT_EQ(velunor::ffi::testing::received(velunor_ffi_future_complete_core_buffer(future, &status)),
            (Bytes{1, 2, 3}));
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(status.error_buf.data, nullptr) << "a value leaves the status as the shell passed it";

  const auto again = velunor_ffi_future_complete_core_buffer(future, &status);
  EXPECT_EQ(status.code, 3);
  EXPECT_EQ(again.len, 0u);
  EXPECT_EQ(again.capacity, 0u);
  velunor_ffi_future_free_core_buffer(future);
}

TEST_F(Futures, AFailureReachesTheShellThroughTheStatus) {
  const auto future = make();
  velunor_ffi_future_poll_void(future, continuation, 1);
  end(FutureOutcome{CoreCallStatus{2, velunor::ffi::testing::shell_buffer({'n', 'o'})}, 0, {}});
  calls.wait_for(1);
  auto status = untouched();
  velunor_ffi_future_complete_void(future, &status);
  EXPECT_EQ(status.code, 2);
  EXPECT_EQ(velunor::ffi::testing::received(status.error_buf), (Bytes{'n', 'o'}));
  velunor_ffi_future_free_void(future);
}

TEST_F(Futures, CompletingBeforeTheEndAnswersCancelledAndStopsTheWork) {
  const auto future = make();
  velunor_ffi_future_poll_core_buffer(future, continuation, 1);
  auto status = untouched();
  const auto nothing = velunor_ffi_future_complete_core_buffer(future, &status);
  EXPECT_EQ(status.code, 3);
  EXPECT_EQ(nothing.len, 0u);
  wait_for_work();
  velunor_ffi_future_free_core_buffer(future);
}

TEST_F(Futures, FreeingTellsAWaitingContinuationReadyAndAbortsTheWork) {
  const auto future = make();
  velunor_ffi_future_poll_core_buffer(future, continuation, 4);
  velunor_ffi_future_free_core_buffer(future);
  EXPECT_EQ(calls.seen(), (std::vector<std::pair<std::uint64_t, std::int8_t>>{{4, 0}}));
  wait_for_work();
  // The work is gone: an outcome sent now has nobody to reach.
  end(FutureOutcome{untouched(), 0, {}});
  EXPECT_EQ(calls.seen().size(), 1u);
}

TEST_F(Futures, APollRacingAFreeAnswersReadyAndTheDroppedWorkNeverFinishes) {
  for (int round = 0; round < 50; ++round) {
    calls.calls.clear();
    const auto future = make();
    // The shell frees the future on another thread while its first poll is
    // starting the work.
    on_start = [future] { std::thread([future] { velunor_ffi_future_free_core_buffer(future); }).join(); };
    velunor_ffi_future_poll_core_buffer(future, continuation, 1);
    EXPECT_EQ(calls.seen(), (std::vector<std::pair<std::uint64_t, std::int8_t>>{{1, 0}}));
    wait_for_work();
    end(FutureOutcome{untouched(), 0, {}});
    EXPECT_EQ(calls.seen().size(), 1u);
  }
}

TEST_F(Futures, WorkDroppedUnrunEndsItsFutureAsAFailure) {
  // A runtime that has shut down drops the work it is handed without running it.
  runtime_->shutdown();
  const auto future = make();
  velunor_ffi_future_poll_void(future, continuation, 5);
  EXPECT_EQ(calls.seen(), (std::vector<std::pair<std::uint64_t, std::int8_t>>{{5, 0}})) << "ready at once";
  auto status = untouched();
  velunor_ffi_future_complete_void(future, &status);
  EXPECT_EQ(status.code, 2);
  const auto message = velunor::ffi::testing::received(status.error_buf);
  EXPECT_EQ(std::string(message.begin(), message.end()),
            "the core's runtime dropped the call's work before it finished");
  velunor_ffi_future_free_void(future);
}

TEST_F(Futures, AFutureFreedBeforeItsFirstPollNeverStartsItsWork) {
  const auto future = make();
  velunor_ffi_future_free_i8(future);
  EXPECT_EQ(started_, 0);
  EXPECT_TRUE(calls.seen().empty());
}

}  // namespace
