#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <vector>

#include "detail/epoch_milliseconds.hpp"
#include "sleep_slices.hpp"
#include "test_support.hpp"
#include "velunor/async/client_clock.hpp"
#include "velunor/async/duration.hpp"
#include "velunor/async/wall_clock.hpp"

namespace velunor::async {
namespace {

using testing::debug;

TEST(Duration, ArithmeticNeverWraps) {
  EXPECT_EQ(Duration::of(1, 2'500'000'000), Duration::of(3, 500'000'000));
  EXPECT_EQ(Duration::of(UINT64_MAX, 1'000'000'000), Duration::max());
  EXPECT_EQ(Duration::from_millis(1500), Duration::of(1, 500'000'000));

  EXPECT_EQ(Duration::of(1, 600'000'000).checked_add(Duration::of(0, 400'000'000)), Duration::from_seconds(2));
  EXPECT_EQ(Duration::max().checked_add(Duration::from_nanos(1)), std::nullopt);
  EXPECT_EQ(Duration::of(UINT64_MAX, 500'000'000).checked_add(Duration::of(0, 500'000'000)), std::nullopt);
  EXPECT_EQ(Duration::max().saturating_add(Duration::from_seconds(1)), Duration::max());

  EXPECT_EQ(Duration::from_seconds(2).checked_sub(Duration::of(0, 1)), Duration::of(1, 999'999'999));
  EXPECT_EQ(Duration::from_seconds(1).checked_sub(Duration::from_seconds(2)), std::nullopt);
  EXPECT_EQ(Duration::from_seconds(1).saturating_sub(Duration::from_seconds(2)), Duration::zero());

  EXPECT_LT(Duration::of(1, 999'999'999), Duration::from_seconds(2));
  EXPECT_EQ(Duration::from_millis(1500).to_chrono(), std::chrono::milliseconds(1500));
  EXPECT_EQ(Duration::max().to_chrono(), std::chrono::nanoseconds::max());
  EXPECT_EQ(Duration::from_chrono(std::chrono::milliseconds(-5)), Duration::zero());
}

TEST(Duration, DebugForms) {
  struct Case {
    Duration duration;
    const char* text;
  };
  const Case cases[] = {
      {Duration::zero(), "0ns"},
      {Duration::from_nanos(999), "999ns"},
      {Duration::from_micros(12), "12µs"},
      {Duration::from_nanos(1'500), "1.5µs"},
      {Duration::from_millis(250), "250ms"},
      {Duration::from_nanos(1'000'001), "1.000001ms"},
      {Duration::from_seconds(2), "2s"},
      {Duration::of(1, 500'000'000), "1.5s"},
      {Duration::of(3, 1), "3.000000001s"},
  };
  for (const auto& c : cases) EXPECT_EQ(debug(c.duration), c.text);
}

TEST(SystemClientClock, StartsNearZeroAndNeverGoesBack) {
  const SystemClientClock clock;
  Duration last = clock.now();
  EXPECT_LT(last, Duration::from_seconds(1));
  for (int i = 0; i < 1000; ++i) {
    const Duration now = clock.now();
    EXPECT_GE(now, last);
    last = now;
  }
  EXPECT_TRUE(debug(static_cast<const ClientClock&>(clock)).starts_with("SystemClientClock { origin: "));
}

TEST(SystemClientClock, AZeroSleepCompletesWithoutATimer) {
  boost::asio::io_context context;
  const SystemClientClock clock;
  bool slept = false;
  testing::start(context, [](SystemClientClock c, bool& flag) -> boost::asio::awaitable<void> {
    co_await c.sleep(Duration::zero());
    flag = true;
  }(clock, slept));
  // The first handler runs the task past its sleep: no timer wait was started,
  // which would have suspended it.
  context.poll_one();
  EXPECT_TRUE(slept);
  context.run();
}

TEST(SystemClientClock, SleepsInSlicesOfAtMostOneSecond) {
  struct Case {
    Duration length;
    std::vector<Duration> slices;
  };
  const Case cases[] = {
      {Duration::of(2, 500'000'000),
       {Duration::from_seconds(1), Duration::from_seconds(1), Duration::from_millis(500)}},
      {Duration::from_millis(300), {Duration::from_millis(300)}},
      {Duration::from_seconds(1), {Duration::from_seconds(1)}},
  };
  for (const auto& c : cases) {
    const Duration start = Duration::from_seconds(40);
    const Duration target = start.saturating_add(c.length);
    std::vector<Duration> slices;
    Duration now = start;
    while (auto slice = detail::next_slice(now, target)) {
      slices.push_back(*slice);
      now = now.saturating_add(*slice);  // nothing else delays the wait
    }
    EXPECT_EQ(slices, c.slices) << c.length;
  }
  // A computer that slept past the target ends the wait at the next reading.
  EXPECT_EQ(detail::next_slice(Duration::from_seconds(50), Duration::from_seconds(41)), std::nullopt);
}

TEST(SystemWallClock, WholeMillisecondsRoundedAwayFromZeroBeforeTheEpoch) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::int64_t seconds;
    std::int64_t nanoseconds;
    std::int64_t milliseconds;
  };
  const Case cases[] = {
      {0, 0, 0},
      {1, 999'999, 1000},
      {1, 999'999'999, 1999},
      {-1, 500'000'000, -500},  // -0.5 s
      {-1, 999'500'000, -1},    // -0.5 ms
      {-1, 0, -1000},
      {max / 1000 + 1, 0, max},  // saturates
      {min / 1000 - 1, 0, min},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::epoch_milliseconds_of(c.seconds, c.nanoseconds), c.milliseconds)
        << c.seconds << " s + " << c.nanoseconds << " ns";
  }
  const SystemWallClock wall;
  EXPECT_GT(wall.epoch_milliseconds(), 1'600'000'000'000);  // after September 2020
  EXPECT_EQ(debug(static_cast<const WallClock&>(wall)), "SystemWallClock");
}

}  // namespace
}  // namespace velunor::async
