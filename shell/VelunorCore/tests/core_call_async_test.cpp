// Asynchronous calls over the crafted core's futures: the poll loop, the
// continuation table, completion, free, and cancellation.

#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>

#include <atomic>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "VelunorCore/generated/sample_converters.hpp"
#include "crafted_core.h"
#include "run_awaitable.hpp"
#include "test_buffers.hpp"

namespace VelunorCore {
namespace {

namespace asio = boost::asio;

boost::asio::awaitable<bool> readyByte() {
  return coreCallAsync(crafted_future_start, crafted_future_poll, crafted_future_complete_i8, crafted_future_free,
                       [](std::int8_t raw) { return liftBool(raw); });
}

boost::asio::awaitable<std::expected<Pair, BoundaryError<Failure>>> pairOrFailure() {
  return coreCallAsyncWithError<Failure>(crafted_future_start, crafted_future_poll, crafted_future_complete_buffer,
                                         crafted_future_free, [](CoreBuffer raw) { return liftBuffer<Pair>(raw); });
}

using testing::run;

class CoreCallAsync : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(boundaryContinuationHandleMap().size(), 0u) << "a continuation was left"; }
};

TEST_F(CoreCallAsync, AFutureReadyAtTheFirstPollIsPolledOnce) {
  crafted_set_future(0, 0, nullptr, 0, 2);
  EXPECT_TRUE(run(readyByte())) << "the byte 2 is true";
  EXPECT_EQ(crafted_polls(), 1);
  EXPECT_EQ(crafted_completes(), 1);
  EXPECT_EQ(crafted_frees(), 1);
}

TEST_F(CoreCallAsync, TwoWakeUpsMakeThreePollsWithThreeContinuations) {
  const std::string pair("\0\0\0\5\0", 5);
  crafted_set_future(2, 0, pair.data(), pair.size(), 0);
  const auto result = run(pairOrFailure());
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, (Pair{5, std::nullopt}));
  EXPECT_EQ(crafted_polls(), 3);
  const std::set<std::uint64_t> handles{crafted_continuation(0), crafted_continuation(1), crafted_continuation(2)};
  EXPECT_EQ(handles.size(), 3u);
  for (auto handle : handles) EXPECT_EQ(handle % 2, 1u);
  EXPECT_EQ(crafted_completes(), 1);
  EXPECT_EQ(crafted_frees(), 1);
}

TEST_F(CoreCallAsync, FailuresOfTheCompletionOrTheLiftStillFreeOnce) {
  crafted_set_future(0, 2, "gone", 4, 0);
  auto panicked = run(pairOrFailure());
  ASSERT_FALSE(panicked);
  ASSERT_NE(panicked.error().internal(), nullptr);
  EXPECT_EQ(*panicked.error().internal(), BoundaryInternalError::corePanic("gone"));
  EXPECT_EQ(crafted_frees(), 1);

  crafted_set_future(0, 1, "\0\0\0\3", 4, 0);
  auto typed = run(pairOrFailure());
  ASSERT_FALSE(typed);
  ASSERT_NE(typed.error().typed(), nullptr);
  EXPECT_EQ(*typed.error().typed(), Failure{Failure::refused{}});
  EXPECT_EQ(crafted_frees(), 1);

  const std::string tooLong("\0\0\0\5\0\0", 6);
  crafted_set_future(0, 0, tooLong.data(), tooLong.size(), 0);
  auto unreadable = run(pairOrFailure());
  ASSERT_FALSE(unreadable);
  ASSERT_NE(unreadable.error().internal(), nullptr);
  EXPECT_EQ(unreadable.error().internal()->kind(), BoundaryInternalError::Kind::incompleteData);
  EXPECT_EQ(crafted_frees(), 1);
}

TEST_F(CoreCallAsync, AnUnknownContinuationIsIgnored) {
  boundaryFutureContinuationCallback(12345, 0);
  EXPECT_EQ(boundaryContinuationHandleMap().size(), 0u);
}

// The core's side of a token: cancelling it makes the parked future ready,
// as a core finishing early would.
struct StandInToken {
  std::atomic<int>* cancels;
  void cancel() {
    ++*cancels;
    crafted_release(0);
  }
};

TEST_F(CoreCallAsync, ACancelledTaskWithoutATokenWaitsForTheCore) {
  crafted_set_future(-1, 0, nullptr, 0, 1);
  asio::io_context context;
  asio::cancellation_signal signal;
  std::optional<bool> result;
  asio::co_spawn(context, readyByte(),
                 asio::bind_cancellation_slot(signal.slot(), [&](std::exception_ptr failure, bool value) {
                   EXPECT_FALSE(failure);
                   result = value;
                 }));
  context.run_one();  // polls once and parks
  ASSERT_EQ(crafted_polls(), 1);
  signal.emit(asio::cancellation_type::terminal);
  context.poll();
  EXPECT_FALSE(result) << "the call keeps waiting";
  std::thread([] { crafted_release(0); }).join();
  context.restart();
  context.run();
  ASSERT_TRUE(result);
  EXPECT_TRUE(*result);
  EXPECT_EQ(crafted_frees(), 1);
}

TEST_F(CoreCallAsync, ATokenEndsTheCallEarlyWhenTheTaskIsCancelled) {
  for (const bool cancelledBefore : {false, true}) {
    crafted_set_future(-1, 1, "\0\0\0\3", 4, 0);
    std::atomic<int> cancels = 0;
    asio::io_context context;
    asio::cancellation_signal signal;
    std::optional<std::expected<Pair, BoundaryError<Failure>>> result;
    auto call =
        withCoreCancellation([&] { return StandInToken{&cancels}; }, [&](StandInToken&) { return pairOrFailure(); });
    if (cancelledBefore) {
      // Cancelled before the token exists: the handler runs at once.
      auto cancelledFirst = [&]() -> asio::awaitable<std::expected<Pair, BoundaryError<Failure>>> {
        co_await asio::this_coro::throw_if_cancelled(false);
        signal.emit(asio::cancellation_type::terminal);
        co_return co_await std::move(call);
      };
      asio::co_spawn(
          context, cancelledFirst(),
          asio::bind_cancellation_slot(signal.slot(), [&](std::exception_ptr, auto value) { result = value; }));
      context.run();
    } else {
      asio::co_spawn(
          context, std::move(call),
          asio::bind_cancellation_slot(signal.slot(), [&](std::exception_ptr, auto value) { result = value; }));
      context.run_one();
      signal.emit(asio::cancellation_type::terminal);
      context.run();
    }
    ASSERT_TRUE(result) << cancelledBefore;
    ASSERT_FALSE(*result);
    ASSERT_NE(result->error().typed(), nullptr) << "the core's own cancelled error";
    EXPECT_EQ(cancels.load(), 1);
    EXPECT_EQ(crafted_frees(), 1);
  }
}

TEST_F(CoreCallAsync, ManyCallsInFlightFromSeveralThreads) {
  crafted_set_future(0, 0, nullptr, 0, 1);
  asio::thread_pool pool(4);
  std::atomic<int> done = 0;
  std::vector<std::future<bool>> results;
  for (int i = 0; i < 200; ++i) results.push_back(asio::co_spawn(pool, readyByte(), asio::use_future));
  for (auto& result : results) done += result.get() ? 1 : 0;
  pool.join();
  EXPECT_EQ(done.load(), 200);
  EXPECT_EQ(crafted_polls(), 200);
  EXPECT_EQ(crafted_frees(), 200);
}

}  // namespace
}  // namespace VelunorCore
