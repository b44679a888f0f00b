#include "velunor/session/session/watchdogs.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <memory>
#include <utility>
#include <vector>

#include "velunor/async/test_clock.hpp"

namespace velunor::session {
namespace {

using async::Duration;
using W = Watchdog;

Duration millis(std::uint64_t millis) { return Duration::from_millis(millis); }

// Timers on the test clock, with every post recorded.
struct Timers {
  boost::asio::io_context context;
  async::TestClock clock;
  WatchdogTimers timers;
  std::vector<std::pair<W, std::uint64_t>> posts;

  void arm(W kind, std::uint64_t generation, Duration duration) {
    timers.arm(kind, generation, duration, context.get_executor(), std::make_shared<async::TestClock>(clock),
               [this](W fired, std::uint64_t at) { posts.emplace_back(fired, at); });
    settle();
  }
  void advance(Duration by) {
    clock.advance(by);
    settle();
  }
  void settle() {
    context.restart();
    context.poll();
  }
};

TEST(Watchdogs, ATimerPostsAtItsDeadlineAndOnlyTheCurrentOneCounts) {
  Timers t;
  t.arm(W::Opening, 1, SessionTimings{}.of(W::Opening));
  t.advance(millis(9999));
  EXPECT_TRUE(t.posts.empty());
  t.advance(millis(1));
  ASSERT_EQ(t.posts, (std::vector<std::pair<W, std::uint64_t>>{{W::Opening, 1}}));
  EXPECT_TRUE(t.timers.expire(W::Opening, 1));
  EXPECT_FALSE(t.timers.expire(W::Opening, 1));
  EXPECT_EQ(t.timers.armed(), 0u);
}

TEST(Watchdogs, ReArmingReplacesTheTimerAndALatePostIsStale) {
  Timers t;
  t.arm(W::AudioFlow, 1, millis(1000));
  t.advance(millis(500));
  t.arm(W::AudioFlow, 2, millis(1000));
  t.arm(W::Acceptance, 3, millis(5000));
  EXPECT_EQ(t.timers.armed(), 2u);
  t.advance(millis(500));
  EXPECT_TRUE(t.posts.empty()) << "the replaced timer was aborted";
  t.advance(millis(500));
  ASSERT_EQ(t.posts, (std::vector<std::pair<W, std::uint64_t>>{{W::AudioFlow, 2}}));
  // A post of the earlier generation, had it raced the re-arming, is stale.
  EXPECT_FALSE(t.timers.expire(W::AudioFlow, 1));
  EXPECT_TRUE(t.timers.expire(W::AudioFlow, 2));
  t.timers.disarm(W::Acceptance);
  t.advance(millis(10'000));
  EXPECT_EQ(t.posts.size(), 1u);
  EXPECT_EQ(t.clock.pending_sleepers(), 0u);
}

TEST(Watchdogs, TimingsAndWhatAnExpiryEnds) {
  const SessionTimings defaults;
  EXPECT_EQ(defaults.of(W::Acceptance), Duration::from_seconds(5));
  EXPECT_EQ(defaults.preview, millis(1500));
  const SessionTimings tests = SessionTimings::for_tests();
  EXPECT_EQ(tests.of(W::AudioFlow), Duration::from_seconds(600));
  EXPECT_EQ(tests.of(W::AudioStart), Duration::from_seconds(2));
  EXPECT_EQ(tests.open_budget, Duration::from_seconds(30));
  // A late answer is waited for longer than any usual wait.
  for (const SessionTimings& timings : {defaults, tests}) {
    for (const W kind : {W::Opening, W::Acceptance, W::Result, W::Completion}) {
      EXPECT_GT(timings.late_answer, timings.of(kind));
      EXPECT_EQ(watchdogs::awaits_the_service(kind), kind != W::Opening);
    }
  }

  const Ending offline{DictationTerminal{DictationFailure{DictationFailure::Offline{}}}, LiveDisposal::Abort,
                       audio::uplink::UplinkCancel::Disconnected};
  Ending completion = offline;
  completion.uplink = audio::uplink::UplinkCancel::SessionEnded;
  // An acceptance, a result or a completion that never came on a channel
  // still open is the service's silence; every other time-out is a lost
  // connection, open channel or not.
  const Ending silent{DictationTerminal{DictationFailure{DictationServiceRefusal{
                          DictationServiceRefusal::Session{protocol::generated::SessionFailureCode::ProviderFailed}}}},
                      LiveDisposal::Cancel, audio::uplink::UplinkCancel::SessionEnded};
  for (const bool open : {false, true}) {
    SCOPED_TRACE(open ? "channel open" : "channel closed");
    EXPECT_EQ(watchdogs::timed_out(W::Opening, open), offline);
    EXPECT_EQ(watchdogs::timed_out(W::Acceptance, open), open ? silent : offline);
    EXPECT_EQ(watchdogs::timed_out(W::Result, open), open ? silent : offline);
    EXPECT_EQ(watchdogs::timed_out(W::Completion, open), open ? silent : completion);
    EXPECT_EQ(watchdogs::timed_out(W::AudioStart, open), std::nullopt);
    EXPECT_EQ(watchdogs::timed_out(W::Tap, open), std::nullopt);
  }

  using watchdogs::AudioCheck;
  EXPECT_EQ(watchdogs::audio_start(false, false, std::nullopt), (AudioCheck{StallCause::noCapture, false}));
  EXPECT_EQ(watchdogs::audio_start(true, true, false), (AudioCheck{std::nullopt, true}));
  EXPECT_EQ(watchdogs::audio_start(true, false, std::nullopt), (AudioCheck{StallCause::noCapture, false}));
  EXPECT_EQ(watchdogs::audio_start(true, false, false), (AudioCheck{StallCause::noFrames, false}));
  EXPECT_EQ(watchdogs::audio_start(true, false, true), (AudioCheck{StallCause::stopped, false}));
  EXPECT_EQ(watchdogs::audio_flow(true, false, 3200, 1600), (AudioCheck{std::nullopt, true}));
  EXPECT_EQ(watchdogs::audio_flow(true, false, 1600, 1600), (AudioCheck{StallCause::stopped, false}));
  EXPECT_EQ(watchdogs::audio_flow(false, false, 1600, 1600), AudioCheck{});
  EXPECT_EQ(watchdogs::audio_flow(true, true, 1600, 1600), AudioCheck{});
}

TEST(Watchdogs, TapTiming) {
  const Duration key_down = Duration::from_seconds(100);
  EXPECT_EQ(watchdogs::tap_window(key_down, key_down.saturating_add(millis(120))), millis(180));
  EXPECT_EQ(watchdogs::tap_window(key_down, key_down.saturating_add(millis(400))), Duration::zero());
  EXPECT_EQ(watchdogs::tap_window(key_down, millis(1)), millis(300));
  EXPECT_TRUE(watchdogs::is_tap(key_down, key_down.saturating_add(millis(299))));
  EXPECT_FALSE(watchdogs::is_tap(key_down, key_down.saturating_add(millis(300))));
  EXPECT_TRUE(watchdogs::is_tap(key_down, millis(5)));
  const Duration offered = Duration::from_seconds(92);
  EXPECT_TRUE(watchdogs::within_tap_reach(offered, key_down));
  EXPECT_FALSE(watchdogs::within_tap_reach(offered, key_down.saturating_add(millis(1))));
  EXPECT_TRUE(watchdogs::within_tap_reach(key_down.saturating_add(millis(1)), key_down));
}

}  // namespace
}  // namespace velunor::session
