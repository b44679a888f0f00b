#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "VelunorAgent/LevelMeter/capture_failures.hpp"
#include "VelunorAgent/LevelMeter/capture_samples.hpp"
#include "VelunorAgent/LevelMeter/port_level_meter.hpp"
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

TEST(CaptureFailures, MapsEveryCaptureErrorByDomainAndCode) {
  const std::string capture(Platform::ErrorDomain::captureDevice);
  const std::string other(Platform::ErrorDomain::osStatus);
  const struct {
    Platform::PlatformError error;
    MicrophoneInputFailure failure;
  } cases[] = {
      {{capture, -11852}, {MicrophoneInputFailure::notAuthorized{VelunorCore::MicrophoneAuthorization::denied}}},
      {{capture, -11815}, unavailableFailure()},
      {{capture, -11804}, unavailableFailure()},
      {{capture, -11814}, disconnectedFailure()},
      {{capture, -11808}, disconnectedFailure()},
      {{capture, -11819}, {MicrophoneInputFailure::captureFailed{-11819}}},
      {{other, -11815}, {MicrophoneInputFailure::captureFailed{-11815}}},
  };
  for (const auto& row : cases) EXPECT_EQ(CaptureFailures::failure(row.error), row.failure) << row.error.description();
}

// A stereo desk microphone and a mono headset; the meter over them. The
// test's thread is the main thread.
class Meter : public ::testing::Test {
 protected:
  Meter()
      : desk_(audio_.addDevice({"desk-uid", "Desk", Platform::AudioTransport::usb, 48000, 2})),
        headset_(audio_.addDevice({"headset-uid", "Headset", Platform::AudioTransport::bluetooth, 16000, 1})) {
    queue_.poll();
  }

  // Closes and waits until the platform session did what the test expects.
  void closeAfter(std::size_t events) {
    meter_.close();
    audio_.waitForEvents(events);
  }

  Platform::MainQueue queue_;
  ManualHostClock clock_;
  AudioSystem audio_{queue_, clock_};
  AudioDevice& desk_;
  AudioDevice& headset_;
  PortLevelMeter meter_{queue_, audio_.capture()};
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
  AudioDevice& busy = audio_.addDevice({"busy-uid", "Busy", Platform::AudioTransport::usb, 48000, 1});
  busy.setBusyElsewhere(true);
  const struct {
    const char* name;
    const char* uid;
    std::function<void(AudioSystem&)> inject;
    MicrophoneInputFailure failure;
  } cases[] = {
      {"no such device", "gone-uid", [](AudioSystem&) {}, disconnectedFailure()},
      {"in use elsewhere", "busy-uid", [](AudioSystem&) {}, unavailableFailure()},
      {"input refused", "desk-uid", [](AudioSystem& audio) { audio.refuseSessionInputs(true); }, unavailableFailure()},
      {"output refused", "desk-uid", [](AudioSystem& audio) { audio.refuseSessionOutputs(true); },
       unavailableFailure()},
  };
  for (const auto& row : cases) {
    row.inject(audio_);
    auto sink = std::make_shared<RecordingLevelSink>();
    EXPECT_EQ(meter_.open(inputID(row.uid), sink), std::unexpected(row.failure)) << row.name;
    audio_.refuseSessionInputs(false);
    audio_.refuseSessionOutputs(false);
  }
  meter_.close();
  EXPECT_TRUE(audio_.events().empty());
  EXPECT_EQ(audio_.captureObservers(), 0u);
}

TEST_F(Meter, RunNeedsAConfiguredSessionThatIsNotRunning) {
  CaptureSession session(queue_, audio_.capture(), "test.session");
  const auto noBuffers = [](const Platform::SampleBuffer&) {};
  const auto noEnd = [](const MicrophoneInputFailure&) {};
  EXPECT_EQ(session.run(noBuffers, noEnd), std::unexpected(unavailableFailure()));
  ASSERT_TRUE(session.configure(inputID("desk-uid")).has_value());
  ASSERT_TRUE(session.run(noBuffers, noEnd).has_value());
  EXPECT_EQ(session.run(noBuffers, noEnd), std::unexpected(unavailableFailure()));
  session.close();
  audio_.waitForEvents(2);
  EXPECT_EQ(audio_.events(), (std::vector<std::string>{"session started desk-uid", "session stopped desk-uid"}));
}

TEST_F(Meter, RunOnADeviceGoneSinceConfiguringFailsAndCloses) {
  CaptureSession session(queue_, audio_.capture(), "test.session");
  ASSERT_TRUE(session.configure(inputID("headset-uid")).has_value());
  headset_.unplug();
  EXPECT_EQ(session.run([](const Platform::SampleBuffer&) {}, [](const MicrophoneInputFailure&) {}),
            std::unexpected(disconnectedFailure()));
  // Closed: a run now finds nothing configured.
  EXPECT_EQ(session.run([](const Platform::SampleBuffer&) {}, [](const MicrophoneInputFailure&) {}),
            std::unexpected(unavailableFailure()));
}

TEST_F(Meter, EndingsWhileMeteringReachTheSink) {
  const struct {
    const char* name;
    std::function<void(AudioDevice&)> change;
    MicrophoneInputFailure first;
  } cases[] = {
      {"unplugged", [](AudioDevice& device) { device.unplug(); }, disconnectedFailure()},
      {"taken by another application", [](AudioDevice& device) { device.setBusyElsewhere(true); },
       unavailableFailure()},
  };
  std::size_t events = 0;
  int made = 0;
  for (const auto& row : cases) {
    const auto uid = "changing-" + std::to_string(made++);
    AudioDevice& device = audio_.addDevice({uid, "Changing", Platform::AudioTransport::usb, 48000, 1});
    auto sink = std::make_shared<RecordingLevelSink>();
    ASSERT_TRUE(meter_.open(inputID(uid), sink).has_value());
    audio_.waitForEvents(events += 1);
    row.change(device);
    audio_.drainNotifications();
    // The cause, then the stop it caused.
    EXPECT_EQ(sink->ends(), (std::vector<MicrophoneInputFailure>{row.first, disconnectedFailure()})) << row.name;
    closeAfter(events += 1);
  }
}

TEST_F(Meter, ReopeningOnAnotherDeviceStopsTheOldSessionFirstWithoutReportingIt) {
  auto first = std::make_shared<RecordingLevelSink>();
  auto second = std::make_shared<RecordingLevelSink>();
  ASSERT_TRUE(meter_.open(inputID("desk-uid"), first).has_value());
  meter_.close();
  ASSERT_TRUE(meter_.open(inputID("headset-uid"), second).has_value());
  audio_.waitForEvents(3);
  EXPECT_EQ(audio_.events(), (std::vector<std::string>{"session started desk-uid", "session stopped desk-uid",
                                                       "session started headset-uid"}));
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
