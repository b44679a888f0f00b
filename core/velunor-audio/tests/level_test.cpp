#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "recording_watch.hpp"
#include "velunor/audio/level/ballistics.hpp"
#include "velunor/audio/level/meter_input.hpp"
#include "velunor/audio/level/meter_sink.hpp"

namespace velunor::audio::level {
namespace {

using microphone::MicrophoneInputFailure;
using Watch = RecordingWatch<std::optional<MicrophoneMeterEvent>>;

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(DisplayLevel, SixtyDecibelsOntoZeroToOne) {
  struct Case {
    float rms;
    float level;
  };
  const Case cases[] = {
      {1.0f, 1.0f}, {0.1f, 0.6667f}, {0.01f, 0.3333f}, {0.001f, 0.0f},    {0.0001f, 0.0f},
      {2.0f, 1.0f}, {0.0f, 0.0f},    {-0.5f, 0.0f},    {kInfinity, 0.0f}, {kNaN, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(display_level(c.rms), c.level, 1e-4f) << c.rms;
  }
}

TEST(LevelBallistics, RisesAtOnceAndFallsFullScaleInThreeTenthsOfASecond) {
  LevelBallistics meter;
  meter.meter(1.0f, 480, 48000);
  EXPECT_FLOAT_EQ(meter.held_level(), 1.0f);
  for (int i = 1; i <= 30; ++i) {
    meter.meter(0.0f, 480, 48000);
    if (i == 1) {
      EXPECT_NEAR(meter.held_level(), 1.0f - 1.0f / 30, 1e-5f);
    }
    if (i == 15) {
      EXPECT_NEAR(meter.held_level(), 0.5f, 1e-5f);
    }
  }
  EXPECT_NEAR(meter.held_level(), 0.0f, 1e-5f);
  meter.meter(0.0f, 480, 48000);
  EXPECT_EQ(meter.held_level(), 0.0f);
  // A louder buffer lifts the held level at once.
  meter.meter(0.1f, 480, 48000);
  EXPECT_NEAR(meter.held_level(), 0.6667f, 1e-4f);
}

TEST(LevelBallistics, PublishesAboutEveryThirtyThreeMillisecondsOfAudio) {
  struct Case {
    std::uint64_t frames;
    std::vector<bool> due;  // per buffer at 48000 Hz
  };
  const Case cases[] = {
      {480, {false, false, false, true, false, false, false, true}},
      {1024, {false, true, false, true}},
      {2048, {true, true, true}},
  };
  for (const Case& c : cases) {
    LevelBallistics meter;
    for (std::size_t i = 0; i < c.due.size(); ++i) {
      EXPECT_EQ(meter.meter(0.5f, c.frames, 48000).has_value(), c.due[i]) << c.frames << " frames, buffer " << i;
    }
  }
}

TEST(LevelBallistics, BuffersWithoutFramesOrAUsableRateChangeNothing) {
  for (double rate :
       {0.0, -48000.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    LevelBallistics meter;
    meter.meter(1.0f, 480, 48000);
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(meter.meter(0.0f, 4800, rate), std::nullopt) << rate;
    }
    EXPECT_EQ(meter.meter(0.0f, 0, 48000), std::nullopt);
    EXPECT_FLOAT_EQ(meter.held_level(), 1.0f) << rate;
    // No time passed: the next publication is still three 10 ms buffers away.
    EXPECT_EQ(meter.meter(1.0f, 480, 48000), std::nullopt);
    EXPECT_EQ(meter.meter(1.0f, 480, 48000), std::nullopt);
    EXPECT_EQ(meter.meter(1.0f, 480, 48000), std::optional<float>(1.0f));
  }
}

MicrophoneMeterEvent level_event(float v) { return {MicrophoneMeterEvent::Level{v}}; }

MicrophoneMeterEvent ended_event(MicrophoneInputFailure f) { return {MicrophoneMeterEvent::Ended{f}}; }

TEST(MeterSink, PublishesLevelsUntilEndedThenResetsQuietlyOnClose) {
  const MicrophoneInputFailure gone{MicrophoneInputFailure::InputDisconnected{}};
  auto watch = std::make_shared<Watch>();
  MeterSink sink(watch);
  sink.level(0.5f);
  sink.level(0.5f);  // unchanged, still wakes
  sink.end(gone);
  sink.level(0.7f);
  sink.end(MicrophoneInputFailure{MicrophoneInputFailure::CaptureFailed{-50}});
  EXPECT_EQ(watch->value(), ended_event(gone));
  sink.close();
  sink.close();
  sink.level(0.9f);
  EXPECT_EQ(watch->value(), std::nullopt);
  const std::vector<Watch::Update> expected = {
      {level_event(0.5f), true},
      {level_event(0.5f), true},
      {ended_event(gone), true},
      {std::nullopt, false},
  };
  EXPECT_EQ(watch->updates(), expected);
}

TEST(MeterSink, CloseBeforeAnyEndPublishesNothingMore) {
  auto watch = std::make_shared<Watch>();
  MeterSink sink(watch);
  sink.close();
  sink.end(MicrophoneInputFailure{MicrophoneInputFailure::InputUnavailable{}});
  sink.level(1.0f);
  EXPECT_EQ(watch->updates(), (std::vector<Watch::Update>{{std::nullopt, false}}));
}

TEST(MeterInput, MetersBuffersAndPublishesTheDueLevels) {
  auto watch = std::make_shared<Watch>();
  MeterInput input(watch);
  for (int i = 0; i < 4; ++i) {
    input.buffer(0.1f, 480, 48000.0);
  }
  input.buffer(1.0f, 0, 48000.0);
  input.buffer(1.0f, 480, 0.0);
  input.end(MicrophoneInputFailure{MicrophoneInputFailure::CaptureFailed{-10851}});
  input.buffer(1.0f, 4800, 48000.0);
  const auto updates = watch->updates();
  ASSERT_EQ(updates.size(), 2u);
  const auto* level = std::get_if<MicrophoneMeterEvent::Level>(&updates[0].value->value);
  ASSERT_NE(level, nullptr);
  EXPECT_NEAR(level->value, 0.6667f, 1e-4f);
  EXPECT_EQ(updates[1].value, ended_event(MicrophoneInputFailure{MicrophoneInputFailure::CaptureFailed{-10851}}));
  input.close();
  EXPECT_EQ(watch->value(), std::nullopt);
}

}  // namespace
}  // namespace velunor::audio::level
