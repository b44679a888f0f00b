// The shell's clocks over the host clock: monotonic time from their making,
// sleeps that end with the task's cancellation, the wall time.

#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "VelunorPlatform/Simulated/manual_host_clock.hpp"
#include "VelunorShellSupport/system_clocks.hpp"

namespace VelunorShellSupport::system_clocks_test {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Slept = std::optional<std::expected<void, CancellationError>>;

struct SystemClocks : ::testing::Test {
  VelunorPlatform::Simulated::ManualHostClock host{5'000'000'000, 1'750'000'000'123};
  asio::io_context context;
  asio::cancellation_signal cancel;

  // Runs the sleeps in one task, in order, each answer into `answers`.
  void spawn(SystemClientClock& clock, std::vector<std::chrono::nanoseconds> durations, std::vector<Slept>& answers) {
    answers.assign(durations.size(), std::nullopt);
    asio::co_spawn(
        context,
        [&clock, durations, &answers]() -> asio::awaitable<void> {
          // A cancelled task goes on to its next sleep instead of throwing.
          co_await asio::this_coro::throw_if_cancelled(false);
          for (std::size_t i = 0; i < durations.size(); ++i) answers[i] = co_await clock.sleep(durations[i]);
        },
        asio::bind_cancellation_slot(cancel.slot(), asio::detached));
  }
};

TEST_F(SystemClocks, NowCountsFromTheMakingAndNeverDecreases) {
  host.advance(3s);
  SystemClientClock clock(host);
  EXPECT_EQ(clock.now(), 0ns);
  host.advance(1500ms);
  const auto first = clock.now();
  EXPECT_EQ(first, 1500ms);
  host.advance(0ns);
  EXPECT_EQ(clock.now(), first);
  host.advance(1ns);
  EXPECT_GT(clock.now(), first);

  const SystemWallClock wall(host);
  EXPECT_EQ(wall.epochMilliseconds(), host.wallMilliseconds());
}

TEST_F(SystemClocks, ALiveTaskSleepsForItsDurationAndNotAtAllForZero) {
  SystemClientClock clock(host);
  std::vector<Slept> answers;
  spawn(clock, {0ns, -1s, 2s}, answers);
  context.poll();
  // The zero and negative sleeps returned without the clock moving.
  ASSERT_TRUE(answers[0] && answers[1]);
  EXPECT_TRUE(*answers[0] && *answers[1]);
  EXPECT_FALSE(answers[2]);
  EXPECT_EQ(host.pendingSleeps(), 1U);
  host.advance(2s);
  context.poll();
  ASSERT_TRUE(answers[2]);
  EXPECT_TRUE(*answers[2]);
}

TEST_F(SystemClocks, ACancelledTaskFailsItsSleepAtOnceEvenForZero) {
  SystemClientClock clock(host);
  std::vector<Slept> answers;
  spawn(clock, {1h, 0ns, 1s}, answers);
  context.poll();
  ASSERT_EQ(host.pendingSleeps(), 1U);
  cancel.emit(asio::cancellation_type::terminal);
  context.poll();
  // The pending sleep ended early; the later ones did not wait at all.
  for (const auto& answer : answers) {
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, std::unexpected(CancellationError{}));
  }
  EXPECT_EQ(host.pendingSleeps(), 0U);
  EXPECT_EQ(clock.now(), 0ns);
}

}  // namespace VelunorShellSupport::system_clocks_test
