#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <thread>
#include <variant>
#include <vector>

#include "VelunorCore/generated/microphone_ports_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Views/State/observable.hpp"
#include "VelunorPresentation/level_meter_bars.hpp"
#include "VelunorPresentation/microphone_level_store.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "level_relay.hpp"

namespace VelunorPresentation {
namespace {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;

// The colour a bar is filled with.
Views::Foreground fill(const Views::Node& bar) {
  const auto* colour = std::get_if<Views::Foreground>(&bar.paint.paint);
  return colour ? *colour : Views::Foreground{Tokens::Hierarchy::tertiary};
}

// The test's thread is the main thread: each poll runs the flushes that are
// due and answers how many jobs ran.
struct Levels : ::testing::Test {
  Levels() { main.poll(); }
  VelunorPlatform::MainQueue main{1};
  std::shared_ptr<MicrophoneLevelStore> store = MicrophoneLevelStore::make(main);
};

TEST_F(Levels, ABurstBetweenFlushesShowsOnlyItsNewestValueInOneJob) {
  const auto observer = store->observer();
  EXPECT_EQ(store->level(), 0.0F);
  // Three calls before the first flush: one job, the third value.
  observer->level(0.1F);
  observer->level(0.2F);
  observer->level(0.3F);
  EXPECT_EQ(main.poll(), 1U);
  EXPECT_EQ(store->level(), 0.3F);
  // A call after the flush cleared the pending mark starts a new job.
  observer->level(0.4F);
  EXPECT_EQ(main.poll(), 1U);
  EXPECT_EQ(store->level(), 0.4F);
  EXPECT_EQ(main.poll(), 0U);
}

TEST_F(Levels, ACallWhileAFlushIsPendingOnlyReplacesTheNewest) {
  std::vector<float> shown;
  const auto relay = std::make_shared<LevelRelay>(main, [&](float value) { shown.push_back(value); });
  relay->level(0.5F);
  relay->level(0.6F);
  // The pending flush shows the replaced value; no second job was queued.
  EXPECT_EQ(main.poll(), 1U);
  EXPECT_EQ(shown, std::vector<float>{0.6F});
  // A flush with nothing new shows nothing.
  relay->flush();
  EXPECT_EQ(shown, std::vector<float>{0.6F});
}

TEST_F(Levels, AnUnchangedLevelReachesNoView) {
  const auto observer = store->observer();
  observer->level(0.5F);
  main.poll();
  bool heard = false;
  const auto tracking = Views::trackOnce([&] { (void)store->level(); }, [&] { heard = true; });
  observer->level(0.5F);
  main.poll();
  EXPECT_FALSE(heard);
  observer->level(0.7F);
  main.poll();
  EXPECT_TRUE(heard);
}

TEST_F(Levels, AFlushAfterTheStoreWentDoesNothing) {
  const auto observer = store->observer();
  observer->level(0.8F);
  store.reset();
  EXPECT_EQ(main.poll(), 1U);
  // The core still holds the observer and may call it again.
  observer->level(0.9F);
  EXPECT_EQ(main.poll(), 1U);
}

TEST_F(Levels, CallsFromManyThreadsAtOnceQueueOneFlushWithTheNewestOfOne) {
  const auto observer = store->observer();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&observer, t] {
      for (int i = 0; i <= 100; ++i) observer->level(static_cast<float>(t) + static_cast<float>(i) / 1000.0F);
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(main.poll(), 1U);
  // Some thread's last value.
  std::vector<float> lasts;
  for (int t = 0; t < 4; ++t) lasts.push_back(static_cast<float>(t) + 100.0F / 1000.0F);
  EXPECT_NE(std::find(lasts.begin(), lasts.end(), store->level()), lasts.end()) << store->level();
}

// The meter's bars as drawn: each bar's frame height, in bar order.
std::vector<double> barHeights(const LevelMeterBars& meter) {
  const auto body = meter.body();
  std::vector<double> out;
  for (const auto& bar : body.children) out.push_back(bar.modifiers.frame->height.value_or(-1));
  return out;
}

TEST(LevelMeter, IdleBarsRestAtTheFloorInTheIdleColourAndSpeakLevelZero) {
  const LevelMeterBars meter{0.9F, false, 10, 22, Tokens::Brand::rec};
  EXPECT_EQ(barHeights(meter), std::vector<double>(10, 4.0));
  const auto body = meter.body();
  for (const auto& bar : body.children) {
    EXPECT_TRUE(fill(bar) == Views::Foreground{SetupStyle::waveIdle});
  }
  const auto idle = VelunorCore::microphoneMeterSpeech(0.0F);
  EXPECT_EQ(body.modifiers.accessibilityLabel, idle.label);
  EXPECT_EQ(body.modifiers.accessibilityValue, idle.value);
  EXPECT_EQ(body.modifiers.accessibilityChildren, Views::AccessibilityChildren::ignore);
  EXPECT_NE(VelunorCore::microphoneMeterSpeech(0.9F), idle) << "the idle meter must not speak the level it was given";
}

TEST(LevelMeter, LiveBarsTakeTheirShareOfTheLevel) {
  const LevelMeterBars full{1.0F, true, 14, 22, Tokens::Brand::rec};
  const auto drawn = barHeights(full);
  ASSERT_EQ(drawn.size(), 14U);
  EXPECT_DOUBLE_EQ(drawn[2], 22.0);
  EXPECT_DOUBLE_EQ(drawn[9], 13.0);
  // Past the profile's end the bars start over at its first entry.
  EXPECT_DOUBLE_EQ(drawn[12], drawn[0]);
  EXPECT_DOUBLE_EQ(drawn[13], drawn[1]);
  EXPECT_NEAR(drawn[0], 4 + 18 * 0.55, 1e-5);
  const auto body = full.body();
  for (const auto& bar : body.children) EXPECT_TRUE(fill(bar) == Views::Foreground{Tokens::Brand::rec});
  EXPECT_EQ(body.modifiers.accessibilityValue, VelunorCore::microphoneMeterSpeech(1.0F).value);

  const LevelMeterBars half{0.5F, true, 10, 30, Tokens::Brand::rec};
  EXPECT_NEAR(barHeights(half)[6], 4 + 26 * 0.95 * 0.5, 1e-5);
}

TEST(LevelMeter, LevelsOutsideTheRangeAreDrawnClampedLevelsNotFiniteAsZeroAndAllSpokenAsSent) {
  struct Case {
    float level;
    float drawnAs;
  };
  const std::vector<Case> cases{
      {1.5F, 1.0F},
      {-0.2F, 0.0F},
      {std::numeric_limits<float>::quiet_NaN(), 0.0F},
      {std::numeric_limits<float>::infinity(), 0.0F},
      {-std::numeric_limits<float>::infinity(), 0.0F},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    const LevelMeterBars meter{c.level, true, 12, 22, Tokens::Brand::rec};
    const LevelMeterBars clamped{c.drawnAs, true, 12, 22, Tokens::Brand::rec};
    const auto drawn = barHeights(meter);
    EXPECT_EQ(drawn, barHeights(clamped));
    for (const double height : drawn) {
      EXPECT_GE(height, 4.0);
      EXPECT_LE(height, 22.0);
    }
    EXPECT_EQ(meter.body().modifiers.accessibilityValue, VelunorCore::microphoneMeterSpeech(c.level).value);
  }
}

}  // namespace
}  // namespace VelunorPresentation
