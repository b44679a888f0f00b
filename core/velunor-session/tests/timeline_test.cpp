#include "velunor/session/attempt/timeline.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace velunor::session {
namespace {

using async::Duration;
using M = LatencyMark;

Duration ms(std::uint64_t millis) { return Duration::from_millis(millis); }

TEST(DictationLatency, BetweenNeedsBothMarksInOrderAndTheFirstWriteWins) {
  DictationLatency latency;
  EXPECT_EQ(latency.between(M::keyDown, M::terminal), std::nullopt);
  latency.mark(M::keyDown, ms(1000));
  latency.mark(M::keyDown, ms(5000));
  latency.mark(M::firstPartial, ms(1100));
  latency.mark(M::firstBuffer, ms(1200));
  latency.mark(M::terminal, Duration::of(2, 500));
  EXPECT_EQ(latency.at(M::keyDown), ms(1000));
  EXPECT_EQ(latency.between(M::keyDown, M::terminal), Duration::of(1, 500));
  // The partial came before the first buffer was reported.
  EXPECT_EQ(latency.between(M::firstBuffer, M::firstPartial), std::nullopt);
  EXPECT_EQ(latency.between(M::keyDown, M::keyUp), std::nullopt);
}

TEST(DictationLatency, ManifestTimingsAreWholeMillisecondsOfCompleteSpans) {
  struct Case {
    const char* name;
    std::vector<std::pair<M, Duration>> marks;
    std::optional<std::int64_t> hotkey_to_audio, audio_to_partial, final_to_action, session;
  };
  const std::vector<Case> cases = {
      {"ended before any audio",
       {{M::keyDown, ms(10)}, {M::terminal, ms(250)}},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       240},
      {"1.9999 ms rounds down",
       {{M::keyDown, Duration::zero()},
        {M::firstBuffer, Duration::from_micros(1999)},
        {M::firstPartial, Duration::from_micros(1999 + 999)}},
       1,
       0,
       std::nullopt,
       std::nullopt},
      {"1.9999 ms is 1",
       {{M::keyDown, Duration::zero()},
        {M::firstBuffer, Duration::from_nanos(1'999'900)},
        {M::terminal, Duration::from_nanos(1'999'900)}},
       1,
       std::nullopt,
       std::nullopt,
       1},
      {"every span",
       {{M::keyDown, ms(0)},
        {M::firstBuffer, ms(40)},
        {M::firstPartial, ms(340)},
        {M::final, ms(900)},
        {M::actionReceived, ms(1150)},
        {M::terminal, ms(1500)}},
       40,
       300,
       250,
       1500},
      {"a partial before the first buffer",
       {{M::keyDown, ms(0)}, {M::firstPartial, ms(20)}, {M::firstBuffer, ms(30)}},
       30,
       std::nullopt,
       std::nullopt,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DictationLatency latency;
    for (const auto& [mark, at] : c.marks) latency.mark(mark, at);
    const auto timings = latency.manifest_timings();
    ASSERT_TRUE(timings);
    EXPECT_EQ(timings->hotkey_to_first_audio_ms(), c.hotkey_to_audio);
    EXPECT_EQ(timings->first_audio_to_partial_ms(), c.audio_to_partial);
    EXPECT_EQ(timings->final_to_action_ms(), c.final_to_action);
    EXPECT_EQ(timings->session_duration_ms(), c.session);
  }
}

}  // namespace
}  // namespace velunor::session
