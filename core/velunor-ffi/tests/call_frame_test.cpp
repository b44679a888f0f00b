// The frame exported entries run in, through entries written as the
// generator writes its stubs: arguments lifted in order, the first failure
// named, typed errors and caught failures reported through the status.

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "sample_buffers.hpp"
#include "sample_hand_types.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/ffi/call_frame.hpp"
#include "velunor/ffi/callback.hpp"
#include "velunor/ffi/generated/sample_converters.hpp"

namespace {

namespace ffi = velunor::ffi;
using ffi::testing::Bytes;
using velunor::ffi::generated::Failure;
using velunor::ffi::generated::Pair;

// pair(flag: bool, pair: Pair) returns i32 errors Failure; how = 1 throws a
// standard exception, 2 something else, 3 answers the typed error.
std::int32_t entry_pair(std::int8_t flag, CoreBuffer pair, std::int8_t how, CoreCallStatus* status) {
  return ffi::call_entry<std::int32_t>(status, "velunor_ffi_fn_func_sample_pair",
                                       [&]() -> ffi::EntryResult<std::int32_t> {
                                         auto flag_ = ffi::lift_bool(flag);
                                         auto pair_ = ffi::try_lift<Pair>(pair);
                                         if (!flag_)
                                           return std::unexpected(ffi::argument_failure("flag", flag_.error()));
                                         if (!pair_)
                                           return std::unexpected(ffi::argument_failure("pair", pair_.error()));
                                         if (how == 1) throw std::runtime_error("the invariant broke");
                                         if (how == 2) throw 7;
                                         if (how == 3)
                                           return std::unexpected(ffi::typed_failure(Failure{Failure::tooLarge{9}}));
                                         return *flag_ ? pair_->left : -pair_->left;
                                       });
}

// holds(reply: SampleReply) returns bool: the reply's destroyed counter is set.
std::int8_t entry_holds(std::uint64_t reply, CoreCallStatus* status) {
  return ffi::call_entry<std::int8_t>(
      status, "velunor_ffi_fn_func_sample_holds", [&]() -> ffi::EntryResult<std::int8_t> {
        auto held = ffi::Converter<std::shared_ptr<ffi::sample::SampleReply>>::lift(reply);
        return held->destroyed != nullptr ? 1 : 0;
      });
}

CoreCallStatus fresh() { return CoreCallStatus{0, CoreBuffer{0, 0, nullptr}}; }

std::string message_of(CoreCallStatus& status) {
  const auto bytes = ffi::testing::received(status.error_buf);
  return std::string(bytes.begin(), bytes.end());
}

Bytes pair_bytes(std::int32_t left) { return Bytes{0, 0, 0, static_cast<std::uint8_t>(left), 0}; }

TEST(CallFrame, ArgumentsThatFailToLiftNameTheFirstOneAndRunNothing) {
  struct Case {
    std::int8_t flag;
    Bytes pair;
    std::string message;
  } cases[] = {
      {2, pair_bytes(3), "Failed to convert arg 'flag':\nunexpected byte for Boolean"},
      {1, ffi::testing::bytes({pair_bytes(3), {0}}),
       "Failed to convert arg 'pair':\njunk data left in buffer after lifting (count: 1)"},
      {5, Bytes{0, 0}, "Failed to convert arg 'flag':\nunexpected byte for Boolean"},
  };
  for (auto& c : cases) {
    auto status = fresh();
    EXPECT_EQ(entry_pair(c.flag, ffi::testing::shell_buffer(c.pair), 1, &status), 0) << "a failed call answers zero";
    EXPECT_EQ(status.code, 2);
    EXPECT_EQ(message_of(status), c.message) << "the operation (which would throw) did not run";
  }
}

TEST(CallFrame, ValuesTypedErrorsAndCaughtFailuresReachTheStatus) {
  auto status = fresh();
  EXPECT_EQ(entry_pair(1, ffi::testing::shell_buffer(pair_bytes(4)), 0, &status), 4);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(status.error_buf.data, nullptr) << "success leaves the status untouched";

  status = fresh();
  EXPECT_EQ(entry_pair(1, ffi::testing::shell_buffer(pair_bytes(4)), 3, &status), 0);
  EXPECT_EQ(status.code, 1);
  EXPECT_EQ(ffi::testing::received(status.error_buf), (Bytes{0, 0, 0, 2, 0, 0, 0, 9}));

  status = fresh();
  (void)entry_pair(1, ffi::testing::shell_buffer(pair_bytes(4)), 1, &status);
  EXPECT_EQ(status.code, 2);
  EXPECT_EQ(message_of(status), "the invariant broke");

  status = fresh();
  (void)entry_pair(1, ffi::testing::shell_buffer(pair_bytes(4)), 2, &status);
  EXPECT_EQ(status.code, 2);
  EXPECT_EQ(message_of(status), "Unknown panic!");
}

TEST(CallFrame, AFreshCloneOutlivesTheShellsFreedHandle) {
  int destroyed = 0;
  const auto handle = ffi::make_handle(std::make_shared<ffi::sample::SampleReply>(&destroyed));
  auto status = fresh();
  const auto clone = velunor_ffi_fn_clone_samplereply(handle, &status);
  velunor_ffi_fn_free_samplereply(handle, &status);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(entry_holds(clone, &status), 1);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(destroyed, 1) << "the entry consumed the last reference";
}

TEST(CallFrameDeathTest, AStaleHandleInsideAnEntryStopsNamingIt) {
  if constexpr (!ffi::handle_registry_enabled) GTEST_SKIP() << "release build";
  int destroyed = 0;
  const auto handle = ffi::make_handle(std::make_shared<ffi::sample::SampleReply>(&destroyed));
  auto status = fresh();
  velunor_ffi_fn_free_samplereply(handle, &status);
  EXPECT_DEATH((void)entry_holds(handle, &status),
               "velunor_ffi_fn_func_sample_holds: handle 0x[0-9a-f]+ names no live");
}

// An async entry ready(flag: bool) returns bool, its work on a real runtime.
std::uint64_t entry_ready(std::int8_t flag, velunor::async::RuntimeHandle runtime) {
  return ffi::async_entry(
      "velunor_ffi_fn_func_sample_ready", [&]() -> ffi::EntryResult<ffi::AsyncWork<ffi::FutureOutcome>> {
        auto flag_ = ffi::lift_bool(flag);
        if (!flag_) return std::unexpected(ffi::argument_failure("flag", flag_.error()));
        auto work = [](bool value) -> boost::asio::awaitable<ffi::FutureOutcome> {
          co_return ffi::FutureOutcome{ffi::callback_status(), static_cast<std::int8_t>(value ? 1 : 0), {}};
        };
        return ffi::AsyncWork<ffi::FutureOutcome>{runtime, work(*flag_)};
      });
}

struct ContinuationSeen {
  std::mutex mutex;
  std::condition_variable changed;
  int calls = 0;
  std::int8_t code = 1;
};
ContinuationSeen seen_continuation;

void record_continuation(std::uint64_t, std::int8_t code) {
  std::lock_guard lock(seen_continuation.mutex);
  ++seen_continuation.calls;
  seen_continuation.code = code;
  seen_continuation.changed.notify_all();
}

// Polls as the shell does: again after every "poll again", until ready.
void poll_until_ready(std::uint64_t future) {
  for (;;) {
    int before = 0;
    {
      std::lock_guard lock(seen_continuation.mutex);
      before = seen_continuation.calls;
    }
    velunor_ffi_future_poll_i8(future, record_continuation, 1);
    std::unique_lock lock(seen_continuation.mutex);
    seen_continuation.changed.wait(lock, [&] { return seen_continuation.calls > before; });
    if (seen_continuation.code == 0) return;
  }
}

TEST(CallFrame, AnAsyncEntryAnswersAFutureEvenForAnUnreadableArgument) {
  auto runtime = velunor::async::CoreRuntime::with_workers(2, "velunor-core").value();

  const auto good = entry_ready(1, runtime->handle());
  poll_until_ready(good);
  auto status = fresh();
  EXPECT_EQ(velunor_ffi_future_complete_i8(good, &status), 1);
  EXPECT_EQ(status.code, 0);
  velunor_ffi_future_free_i8(good);

  const auto bad = entry_ready(2, runtime->handle());
  poll_until_ready(bad);
  status = fresh();
  EXPECT_EQ(velunor_ffi_future_complete_i8(bad, &status), 0);
  EXPECT_EQ(status.code, 2);
  EXPECT_EQ(message_of(status), "Failed to convert arg 'flag':\nunexpected byte for Boolean");
  velunor_ffi_future_free_i8(bad);

  // Freed before its first poll: nothing runs, nothing leaks.
  velunor_ffi_future_free_i8(entry_ready(3, runtime->handle()));
}

}  // namespace
