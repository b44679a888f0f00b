#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "VelunorAgent/Capture/record_capture_backend.hpp"
#include "VelunorAgent/LevelMeter/backend_level_meter.hpp"
#include "VelunorAgent/LevelMeter/capture_samples.hpp"
#include "audio_fixtures.hpp"

namespace VelunorAgent::testing {
namespace {

namespace Platform = VelunorPlatform;
using Platform::Simulated::AudioDevice;
using Platform::Simulated::AudioSystem;
using Platform::Simulated::ManualHostClock;

// One buffer at 48 kHz: one view of interleaved samples, or a view per
// channel when planar.
struct Samples {
  NativePCMFormat format;
  std::int64_t frames;
  std::vector<std::vector<float>> channels;
};

Samples interleaved(std::int64_t channels, std::vector<float> samples) {
  const auto frames = channels > 0 ? static_cast<std::int64_t>(samples.size()) / channels : 0;
  return {{48000, channels, false}, frames, {std::move(samples)}};
}

Samples planar(std::vector<std::vector<float>> channels) {
  const auto frames = static_cast<std::int64_t>(channels.empty() ? 0 : channels.front().size());
  return {{48000, static_cast<std::int64_t>(channels.size()), true}, frames, std::move(channels)};
}

TEST(CaptureSamples, TheLevelIsTheLoudestChannelsRootMeanSquare) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* name;
    Samples samples;
    float level;
  } cases[] = {
      {"silent left, square right", interleaved(2, {0, 1, 0, -1, 0, 1, 0, -1}), 1},
      {"the same, a view per channel", planar({{0, 0, 0, 0}, {1, -1, 1, -1}}), 1},
      {"the loud channel first", planar({{0.5f, 0.5f}, {0.25f, 0.25f}}), 0.5f},
      {"NaN samples", interleaved(2, {nan, nan, nan, nan}), 0},
      {"clamped samples", interleaved(1, {-inf, 3, nan, -7}), std::sqrt(0.5f)},  // as 0, 1, 0, -1
      {"a quarter of full scale", interleaved(2, {0.25f, -0.25f, 0.25f, -0.25f}), 0.25f},
      {"no frames", interleaved(2, {}), 0},
      {"no channels", interleaved(0, {}), 0},
      {"no channels, planar", planar({}), 0},
  };
  for (const auto& row : cases) {
    std::vector<std::span<const float>> views(row.samples.channels.begin(), row.samples.channels.end());
    const auto buffer = NativePCMBuffer::make(row.samples.format, row.samples.frames, views);
    ASSERT_TRUE(buffer) << row.name;
    EXPECT_FLOAT_EQ(CaptureSamples::rms(*buffer), row.level) << row.name;
  }
}

// A stereo desk microphone and a mono headset; the meter over a capture of
// its own. The test's thread is the main thread.
class Meter : public ::testing::Test {
 protected:
  Meter()
      : desk_(audio_.addDevice({"desk-uid", "Desk", Platform::Simulated::AudioTransport::usb, 48000, 2})),
        headset_(
            audio_.addDevice({"headset-uid", "Headset", Platform::Simulated::AudioTransport::bluetooth, 16000, 1})) {
    queue_.poll();
  }

  // Closes and waits until the device's streams did what the test expects
  // and are let go: that happens on the capture's own queue after the stop,
  // and the audio system must outlive it.
  void closeAfter(std::size_t events) {
    meter_.close();
    audio_.waitForEvents(events);
    audio_.waitForLiveStreams(0);
  }

  Platform::MainQueue queue_;
  ManualHostClock clock_;
  AudioSystem audio_{queue_, clock_};
  AudioDevice& desk_;
  AudioDevice& headset_;
  BackendLevelMeter meter_{std::make_unique<RecordCaptureBackend>(queue_, audio_.sources())};
};

TEST_F(Meter, ReportsTheLevelOfEachBuffer) {
  desk_.play({0, 1, 0, -1});
  auto sink = std::make_shared<RecordingLevelSink>();
  ASSERT_TRUE(meter_.open(inputID("desk-uid"), sink).has_value());
  audio_.waitForEvents(1);
  desk_.runCycles(2, 480);
  sink->waitForLevels(2);
  for (const auto& level : sink->levels()) {
    EXPECT_FLOAT_EQ(level.rms, 1);
    EXPECT_EQ(level.frames, 480);
    EXPECT_EQ(level.sampleRate, 48000);
  }
  closeAfter(2);
  EXPECT_TRUE(sink->ends().empty());
}

TEST_F(Meter, OpeningFailures) {
  AudioDevice& busy = audio_.addDevice({"busy-uid", "Busy", Platform::Simulated::AudioTransport::usb, 48000, 1});
  busy.setBusyElsewhere(true);
  // A device that is not there is refused at once; one another application
  // holds refuses the start, which ends the metering.
  auto gone = std::make_shared<RecordingLevelSink>();
  EXPECT_EQ(meter_.open(inputID("gone-uid"), gone), std::unexpected(disconnectedFailure()));
  auto held = std::make_shared<RecordingLevelSink>();
  ASSERT_TRUE(meter_.open(inputID("busy-uid"), held).has_value());
  held->waitForEnds(1);
  EXPECT_EQ(held->ends(), std::vector{unavailableFailure()});
  meter_.close();
  audio_.waitForLiveStreams(0);
  EXPECT_TRUE(audio_.events().empty());
  EXPECT_TRUE(gone->ends().empty());
}

TEST_F(Meter, EndingsWhileMeteringReachTheSink) {
  const struct {
    const char* name;
    std::function<void(AudioDevice&)> change;
    MicrophoneInputFailure ended;
  } cases[] = {
      {"unplugged", [](AudioDevice& device) { device.unplug(); }, disconnectedFailure()},
      {"taken by another application",
       [](AudioDevice& device) {
         device.setBusyElsewhere(true);
         device.runCycles(1);
       },
       unavailableFailure()},
  };
  std::size_t events = 0;
  int made = 0;
  for (const auto& row : cases) {
    const auto uid = "changing-" + std::to_string(made++);
    AudioDevice& device = audio_.addDevice({uid, "Changing", Platform::Simulated::AudioTransport::usb, 48000, 1});
    auto sink = std::make_shared<RecordingLevelSink>();
    ASSERT_TRUE(meter_.open(inputID(uid), sink).has_value());
    audio_.waitForEvents(events += 1);
    // The start's own notice is told first: the device is still there then.
    audio_.drainNotifications();
    row.change(device);
    audio_.drainNotifications();
    sink->waitForEnds(1);
    EXPECT_EQ(sink->ends(), std::vector{row.ended}) << row.name;
    closeAfter(events += 1);
  }
}

TEST_F(Meter, ReopeningOnAnotherDeviceStopsTheOldCaptureFirstWithoutReportingIt) {
  auto first = std::make_shared<RecordingLevelSink>();
  auto second = std::make_shared<RecordingLevelSink>();
  ASSERT_TRUE(meter_.open(inputID("desk-uid"), first).has_value());
  meter_.close();
  ASSERT_TRUE(meter_.open(inputID("headset-uid"), second).has_value());
  audio_.waitForEvents(3);
  EXPECT_EQ(audio_.events(), (std::vector<std::string>{"stream started desk-uid", "stream stopped desk-uid",
                                                       "stream started headset-uid"}));
  headset_.runCycles(1);
  second->waitForLevels(1);
  audio_.drainNotifications();
  EXPECT_TRUE(first->ends().empty());
  EXPECT_TRUE(first->levels().empty());
  EXPECT_EQ(second->levels()[0].sampleRate, 16000);
  closeAfter(4);
  EXPECT_TRUE(second->ends().empty());
}

}  // namespace
}  // namespace VelunorAgent::testing
