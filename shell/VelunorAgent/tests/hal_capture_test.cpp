#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <limits>
#include <thread>

#include "VelunorAgent/Capture/capture_status.hpp"
#include "VelunorAgent/Capture/port_microphone.hpp"
#include "audio_fixtures.hpp"

namespace VelunorAgent::testing {
namespace {

namespace Platform = VelunorPlatform;
using Platform::Simulated::AudioDevice;
using Platform::Simulated::AudioDeviceFacts;
using Platform::Simulated::AudioSystem;
using Platform::Simulated::ManualHostClock;

// Closes, then waits for a second close's completion: it runs on the
// control queue after the first close disposed its unit.
void closeAndSettle(PortMicrophone& microphone) {
  for (int round = 0; round < 2; ++round) {
    std::promise<void> done;
    microphone.close([&] { done.set_value(); });
    done.get_future().wait();
  }
}

// A desk microphone (stereo, 48 kHz) and a headset (mono, 16 kHz) on the
// simulated audio system, and the dictation's microphone over them. The
// test's thread is the main thread.
class Capture : public ::testing::Test {
 protected:
  Capture()
      : desk_(audio_.addDevice({"desk-uid", "Desk", Platform::Simulated::AudioTransport::usb, 48000, 2})),
        headset_(
            audio_.addDevice({"headset-uid", "Headset", Platform::Simulated::AudioTransport::bluetooth, 16000, 1})) {
    queue_.poll();
  }
  ~Capture() override { settle(); }

  void settle() { closeAndSettle(microphone_); }

  std::shared_ptr<RecordingCaptureSink> openRunning(AudioDevice& device) {
    auto sink = std::make_shared<RecordingCaptureSink>();
    EXPECT_TRUE(microphone_.open(inputID(device.facts().uid), sink).has_value());
    sink->waitForStart();
    EXPECT_EQ(sink->runningCount(), 1);
    return sink;
  }

  Platform::MainQueue queue_;
  ManualHostClock clock_{5'000'000'000};
  AudioSystem audio_{queue_, clock_};
  AudioDevice& desk_;
  AudioDevice& headset_;
  PortMicrophone microphone_{queue_, audio_.hardware()};
};

TEST(CaptureStatus, MapsThePlatformsStatuses) {
  const struct {
    Platform::OSStatus status;
    std::optional<AudioCaptureFailure> failure;
  } cases[] = {
      {0, std::nullopt},
      {Platform::AudioStatus::badDevice, asInput(disconnectedFailure())},
      {Platform::AudioStatus::badObject, asInput(disconnectedFailure())},
      {Platform::AudioStatus::devicePermissions, asInput(unavailableFailure())},
      {-10867, asInput({MicrophoneInputFailure::captureFailed{-10867}})},
      {static_cast<Platform::OSStatus>(Platform::fourCharCode("nope")),
       asInput({MicrophoneInputFailure::captureFailed{Platform::fourCharCode("nope")}})},
  };
  for (const auto& row : cases) EXPECT_EQ(captureFailure(row.status), row.failure) << row.status;
}

TEST_F(Capture, AMissingOrDeadDeviceCannotBePreparedOrOpened) {
  AudioDevice& dead = audio_.addDevice({"dead-uid", "Dead", Platform::Simulated::AudioTransport::usb, 48000, 1});
  dead.setAlive(false);
  for (const auto* uid : {"no-such-uid", "dead-uid"}) {
    EXPECT_EQ(microphone_.prepare(inputID(uid)), std::unexpected(asInput(disconnectedFailure()))) << uid;
    EXPECT_FALSE(microphone_.isPrepared(inputID(uid)));
    auto sink = std::make_shared<RecordingCaptureSink>();
    EXPECT_EQ(microphone_.open(inputID(uid), sink), std::unexpected(asInput(disconnectedFailure()))) << uid;
  }
  EXPECT_EQ(audio_.liveUnits(), 0u);
}

TEST_F(Capture, OnlyWholeRatesFrom8To192KilohertzWithOneToEightChannelsAreCaptured) {
  const struct {
    double rate;
    std::uint32_t channels;
    bool supported;
  } cases[] = {
      {7999, 1, false},    {8000, 1, true},   {192000, 1, true}, {192001, 1, false},
      {44100.5, 2, false}, {44100, 0, false}, {44100, 8, true},  {44100, 9, false},
  };
  int made = 0;
  for (const auto& row : cases) {
    const auto uid = "format-" + std::to_string(made++);
    audio_.addDevice({uid, "Format", Platform::Simulated::AudioTransport::usb, row.rate, row.channels});
    const auto prepared = microphone_.prepare(inputID(uid));
    if (row.supported) {
      EXPECT_TRUE(prepared.has_value()) << row.rate << " Hz, " << row.channels;
    } else {
      EXPECT_EQ(prepared, std::unexpected(badFormat())) << row.rate << " Hz, " << row.channels;
    }
  }
  settle();
  EXPECT_EQ(audio_.liveUnits(), 0u);
}

TEST_F(Capture, SetupFailuresOfTheUnitAreReportedAndLeaveNoUnit) {
  const struct {
    const char* name;
    std::function<void(AudioSystem&)> inject;
    AudioCaptureFailure failure;
  } cases[] = {
      {"no component", [](AudioSystem& audio) { audio.removeOutputComponent(); }, asInput(unavailableFailure())},
      {"instance refused", [](AudioSystem& audio) { audio.failNewInstance(Platform::AudioStatus::devicePermissions); },
       asInput(unavailableFailure())},
      {"device refused",
       [](AudioSystem& audio) { audio.failUnitProperty(Platform::AudioUnitProperty::currentDevice, -50); },
       asInput({MicrophoneInputFailure::captureFailed{-50}})},
      {"callback refused",
       [](AudioSystem& audio) {
         audio.failUnitProperty(Platform::AudioUnitProperty::setInputCallback, Platform::AudioStatus::badObject);
       },
       asInput(disconnectedFailure())},
  };
  for (const auto& row : cases) {
    Platform::MainQueue queue;
    AudioSystem audio(queue, clock_);
    audio.addDevice({"desk-uid", "Desk", Platform::Simulated::AudioTransport::usb, 48000, 2});
    row.inject(audio);
    PortMicrophone microphone(queue, audio.hardware());
    EXPECT_EQ(microphone.prepare(inputID("desk-uid")), std::unexpected(row.failure)) << row.name;
    EXPECT_EQ(audio.liveUnits(), 0u) << row.name;
    closeAndSettle(microphone);
  }
}

TEST_F(Capture, DeliversEachCycleAsFloatSamplesAtTheNativeFormatWithItsHostTime) {
  const std::vector<float> played{0.5f, -0.25f, 1.0f, -1.0f};
  desk_.play(played);
  auto sink = openRunning(desk_);
  desk_.runCycles(2, 2);
  const auto captures = sink->captures();
  ASSERT_EQ(captures.size(), 2u);
  for (const auto& captured : captures) {
    EXPECT_EQ(captured.samples, played);
    EXPECT_EQ(captured.frames, 2);
    EXPECT_EQ(captured.sampleRate, 48000.0);
    EXPECT_EQ(captured.channels, 2);
    EXPECT_FALSE(captured.nonInterleaved);
    EXPECT_EQ(captured.presented, std::chrono::nanoseconds(5'000'000'000));
  }
  EXPECT_EQ(PortMicrophone::hostNow(audio_.hardware()), std::chrono::nanoseconds(5'000'000'000));
  EXPECT_TRUE(sink->failures().empty());
}

TEST_F(Capture, ATimeStampWithoutHostTimeGivesNoPresentationTime) {
  headset_.omitHostTime(true);
  auto sink = openRunning(headset_);
  headset_.runCycles(1);
  ASSERT_EQ(sink->captures().size(), 1u);
  EXPECT_EQ(sink->captures()[0].presented, std::nullopt);
}

TEST(CaptureHostTime, ClampsAtTheLargestSignedValue) {
  Platform::MainQueue queue;
  ManualHostClock clock(std::numeric_limits<std::uint64_t>::max() - 10);
  AudioSystem audio(queue, clock);
  AudioDevice& device = audio.addDevice({"desk-uid", "Desk", Platform::Simulated::AudioTransport::usb, 48000, 1});
  PortMicrophone microphone(queue, audio.hardware());
  auto sink = std::make_shared<RecordingCaptureSink>();
  ASSERT_TRUE(microphone.open(inputID("desk-uid"), sink).has_value());
  sink->waitForStart();
  device.runCycles(1);
  closeAndSettle(microphone);
  const auto largest = std::chrono::nanoseconds(std::numeric_limits<std::int64_t>::max());
  ASSERT_EQ(sink->captures().size(), 1u);
  EXPECT_EQ(sink->captures()[0].presented, largest);
  EXPECT_EQ(PortMicrophone::hostNow(audio.hardware()), largest);
}

TEST_F(Capture, OpeningThePreparedCurrentInputUsesItsUnit) {
  ASSERT_TRUE(microphone_.prepare(inputID("desk-uid")).has_value());
  EXPECT_TRUE(microphone_.isPrepared(inputID("desk-uid")));
  EXPECT_FALSE(microphone_.isPrepared(inputID("headset-uid")));
  EXPECT_EQ(audio_.liveUnits(), 1u);
  auto sink = openRunning(desk_);
  EXPECT_FALSE(microphone_.isPrepared(inputID("desk-uid")));
  EXPECT_EQ(audio_.liveUnits(), 1u);
}

TEST_F(Capture, ARateChangeSincePreparingMakesANewInputAtTheNewRate) {
  ASSERT_TRUE(microphone_.prepare(inputID("desk-uid")).has_value());
  desk_.setNominalRate(44100);
  audio_.drainNotifications();
  auto sink = openRunning(desk_);
  desk_.runCycles(1);
  ASSERT_EQ(sink->captures().size(), 1u);
  EXPECT_EQ(sink->captures()[0].sampleRate, 44100.0);
  settle();
  EXPECT_EQ(audio_.liveUnits(), 0u);
}

TEST_F(Capture, AfterCloseWithoutCompletionNoBufferArrivesEvenFromACycleInProgress) {
  auto sink = openRunning(desk_);
  std::promise<void> inside;
  std::promise<void> release;
  desk_.duringNextRender([&] {
    inside.set_value();
    release.get_future().wait();
  });
  std::thread cycle([&] { desk_.runCycles(1); });
  inside.get_future().wait();
  // The render holds the input's lock; close detaches the sink under it.
  release.set_value();
  microphone_.close();
  sink->mark("closed");
  cycle.join();
  desk_.runCycles(3);
  const auto order = sink->order();
  ASSERT_EQ(order.back(), "closed");
  EXPECT_LE(sink->captures().size(), 1u);
  EXPECT_TRUE(sink->failures().empty());
}

TEST_F(Capture, ACloseCompletionRunsOnceAfterTheUnitStopped) {
  auto sink = openRunning(desk_);
  std::promise<std::vector<std::string>> seen;
  int runs = 0;
  microphone_.close([&] {
    ++runs;
    seen.set_value(audio_.events());
  });
  const auto events = seen.get_future().get();
  EXPECT_EQ(events, (std::vector<std::string>{"unit started desk-uid", "unit stopped desk-uid"}));
  settle();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(desk_.startedUnits(), 0u);
  EXPECT_EQ(audio_.liveUnits(), 0u);
}

TEST_F(Capture, DeviceAndUnitChangesWhileRunningAreReported) {
  const struct {
    const char* name;
    std::function<void(AudioDevice&)> change;
    AudioCaptureFailure failure;
  } cases[] = {
      {"unplugged", [](AudioDevice& device) { device.unplug(); }, asInput(disconnectedFailure())},
      {"died", [](AudioDevice& device) { device.setAlive(false); }, asInput(disconnectedFailure())},
      {"rate changed", [](AudioDevice& device) { device.setNominalRate(44100); }, badFormat()},
      {"unit stopped", [](AudioDevice& device) { device.stopUnitsUnexpectedly(); }, asInput(disconnectedFailure())},
  };
  int made = 0;
  for (const auto& row : cases) {
    const auto uid = "changing-" + std::to_string(made++);
    AudioDevice& device = audio_.addDevice({uid, "Changing", Platform::Simulated::AudioTransport::usb, 48000, 1});
    auto sink = openRunning(device);
    row.change(device);
    audio_.drainNotifications();
    sink->waitForFailures(1);
    EXPECT_EQ(sink->failures().front(), row.failure) << row.name;
    settle();
  }
}

TEST_F(Capture, AFailedRenderDetachesTheSinkUntilClose) {
  const struct {
    const char* name;
    std::function<void(AudioDevice&)> inject;
    AudioCaptureFailure failure;
  } cases[] = {
      {"bytes short", [](AudioDevice& device) { device.shortenNextRender(4); }, badFormat()},
      {"status", [](AudioDevice& device) { device.failNextRender(Platform::AudioStatus::badDevice); },
       asInput(disconnectedFailure())},
      {"other status", [](AudioDevice& device) { device.failNextRender(-1); },
       asInput({MicrophoneInputFailure::captureFailed{-1}})},
  };
  for (const auto& row : cases) {
    auto sink = openRunning(desk_);
    desk_.runCycles(1);
    row.inject(desk_);
    desk_.runCycles(3);
    EXPECT_EQ(sink->order(), (std::vector<std::string>{"running", "captured", "failed"})) << row.name;
    EXPECT_EQ(sink->failures().front(), row.failure) << row.name;
    settle();
  }
}

TEST_F(Capture, AFailedStartIsReportedThroughTheSink) {
  const struct {
    Platform::OSStatus status;
    AudioCaptureFailure failure;
  } cases[] = {
      {Platform::AudioStatus::devicePermissions, asInput(unavailableFailure())},
      {Platform::AudioStatus::badDevice, asInput(disconnectedFailure())},
      {-10867, asInput({MicrophoneInputFailure::captureFailed{-10867}})},
  };
  for (const auto& row : cases) {
    desk_.failNextStart(row.status);
    auto sink = std::make_shared<RecordingCaptureSink>();
    ASSERT_TRUE(microphone_.open(inputID("desk-uid"), sink).has_value());
    sink->waitForStart();
    EXPECT_EQ(sink->runningCount(), 0);
    EXPECT_EQ(sink->failures(), std::vector<AudioCaptureFailure>{row.failure}) << row.status;
    settle();
  }
}

TEST_F(Capture, PreparingDuringACaptureLeavesItRunningAndTheNextOpenStartsCleanly) {
  auto first = openRunning(desk_);
  ASSERT_TRUE(microphone_.prepare(inputID("headset-uid")).has_value());
  desk_.runCycles(2);
  EXPECT_EQ(first->captures().size(), 2u);
  EXPECT_TRUE(first->failures().empty());
  EXPECT_EQ(desk_.startedUnits(), 1u);

  // Opening the prepared input closes the capture still running.
  auto second = openRunning(headset_);
  desk_.runCycles(2);
  headset_.runCycles(2);
  EXPECT_EQ(first->captures().size(), 2u);
  EXPECT_EQ(second->captures().size(), 2u);
  EXPECT_TRUE(second->failures().empty());
  settle();
  EXPECT_EQ(desk_.startedUnits() + headset_.startedUnits(), 0u);
  EXPECT_EQ(audio_.liveUnits(), 0u);
}

}  // namespace
}  // namespace VelunorAgent::testing
