#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "VelunorAgent/Capture/auhal_capture_backend.hpp"
#include "VelunorAgent/LevelMeter/backend_level_meter.hpp"
#include "VelunorAgent/LevelMeter/capture_samples.hpp"
#include "audio_fixtures.hpp"

namespace VelunorAgent::testing {
namespace {

namespace Platform = VelunorPlatform;
using Platform::AudioBuffer;
using Platform::AudioStreamDescription;
using Platform::Simulated::AudioDevice;
using Platform::Simulated::AudioSystem;
using Platform::Simulated::ManualHostClock;
namespace Format = Platform::AudioFormat;

AudioStreamDescription floats() {
  AudioStreamDescription format;
  format.sampleRate = 48000;
  format.formatID = Format::linearPCM;
  format.formatFlags = Format::flagIsFloat | Format::flagIsPacked;
  format.bitsPerChannel = 32;
  return format;
}

AudioStreamDescription shorts() {
  AudioStreamDescription format = floats();
  format.formatFlags = Format::flagIsSignedInteger | Format::flagIsPacked;
  format.bitsPerChannel = 16;
  return format;
}

AudioStreamDescription with(AudioStreamDescription format, std::uint32_t id, std::uint32_t flags) {
  format.formatID = id;
  format.formatFlags = flags;
  return format;
}

template <typename Sample>
AudioBuffer view(std::vector<Sample>& samples, std::uint32_t channels, std::size_t count) {
  return {channels, static_cast<std::uint32_t>(count * sizeof(Sample)), samples.data()};
}
template <typename Sample>
AudioBuffer view(std::vector<Sample>& samples, std::uint32_t channels) {
  return view(samples, channels, samples.size());
}

TEST(CaptureSamples, TheLevelIsTheLoudestChannelsRootMeanSquare) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> silentLeftSquareRight{0, 1, 0, -1, 0, 1, 0, -1};
  std::vector<float> nans{nan, nan, nan, nan};
  std::vector<float> loud{-inf, 3, nan, -7};  // counted as 0, 1, 0, -1
  std::vector<float> halves{0.5f, 0.5f, 0.5f, 0.5f};
  std::vector<float> partial{0, 0, 0, 0, 1};  // stereo: the lone last sample is no frame
  std::vector<float> single{0.25f};
  std::vector<std::int16_t> quarterScale{8192, -8192, 8192, -8192};
  std::vector<std::int16_t> fullScale{-32768, -32768};

  const auto pcm = floats();
  const struct {
    const char* name;
    std::vector<AudioBuffer> list;
    AudioStreamDescription format;
    float level;
  } cases[] = {
      {"silent left, square right", {view(silentLeftSquareRight, 2)}, pcm, 1},
      {"NaN samples", {view(nans, 2)}, pcm, 0},
      {"clamped samples", {view(loud, 1)}, pcm, std::sqrt(0.5f)},
      {"big-endian", {view(halves, 1)}, with(pcm, Format::linearPCM, Format::flagIsFloat | Format::flagIsBigEndian), 0},
      {"not linear PCM", {view(halves, 1)}, with(pcm, Platform::fourCharCode("aac "), Format::flagIsFloat), 0},
      {"trailing partial frame", {view(partial, 2)}, pcm, 0},
      {"16-bit samples", {view(quarterScale, 2)}, shorts(), 0.25f},
      {"16-bit full scale", {view(fullScale, 1)}, shorts(), 1},
      {"loudest buffer wins", {view(halves, 1), view(single, 1), {1, 4, nullptr}}, pcm, 0.5f},
      {"more channels than samples", {view(single, 2)}, pcm, 0},
      {"no channels", {view(halves, 0)}, pcm, 0},
      {"24-bit samples", {view(halves, 1)}, with(pcm, Format::linearPCM, Format::flagIsSignedInteger), 0},
      {"empty list", {}, pcm, 0},
  };
  for (const auto& row : cases) EXPECT_FLOAT_EQ(CaptureSamples::rms(row.list, row.format), row.level) << row.name;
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

  // Closes and waits until the device's units did what the test expects.
  void closeAfter(std::size_t events) {
    meter_.close();
    audio_.waitForEvents(events);
  }

  Platform::MainQueue queue_;
  ManualHostClock clock_;
  AudioSystem audio_{queue_, clock_};
  AudioDevice& desk_;
  AudioDevice& headset_;
  BackendLevelMeter meter_{std::make_unique<AUHALCaptureBackend>(queue_, audio_.hardware())};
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
  audio_.waitForLiveUnits(0);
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
  EXPECT_EQ(audio_.events(),
            (std::vector<std::string>{"unit started desk-uid", "unit stopped desk-uid", "unit started headset-uid"}));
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
