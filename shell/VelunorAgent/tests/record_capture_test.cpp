#include <gtest/gtest.h>

#include <future>
#include <limits>
#include <thread>

#include "VelunorAgent/Capture/capture_failure.hpp"
#include "VelunorAgent/Capture/port_microphone.hpp"
#include "audio_fixtures.hpp"

namespace VelunorAgent::testing {
namespace {

namespace Platform = VelunorPlatform;
using Platform::RecordEnd;
using Platform::RecordEnding;
using Platform::Simulated::AudioDevice;
using Platform::Simulated::AudioSystem;
using Platform::Simulated::AudioTransport;
using Platform::Simulated::ManualHostClock;

// Closes, then waits for a second close's completion: it runs on the
// control queue after the first close let its stream go.
void closeAndSettle(PortMicrophone& microphone) {
  for (int round = 0; round < 2; ++round) {
    std::promise<void> done;
    microphone.close([&] { done.set_value(); });
    done.get_future().wait();
  }
}

// A desk microphone (stereo, 48 kHz) and a headset (mono, 16 kHz) on the
// simulated sound server, and the dictation's microphone over them. The
// test's thread is the main thread.
class Capture : public ::testing::Test {
 protected:
  Capture()
      : desk_(audio_.addDevice({"desk-uid", "Desk", AudioTransport::usb, 48000, 2})),
        headset_(audio_.addDevice({"headset-uid", "Headset", AudioTransport::bluetooth, 16000, 1})) {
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
  PortMicrophone microphone_{queue_, audio_.sources()};
};

TEST(CaptureFailure, MapsTheStreamsEndings) {
  const struct {
    RecordEnding ending;
    AudioCaptureFailure failure;
  } cases[] = {
      {{RecordEnd::sourceGone}, asInput(disconnectedFailure())},
      {{RecordEnd::refused},
       asInput({MicrophoneInputFailure::notAuthorized{VelunorCore::MicrophoneAuthorization::denied}})},
      {{RecordEnd::unavailable}, asInput(unavailableFailure())},
      {{RecordEnd::unsupportedFormat}, badFormat()},
      {{RecordEnd::failed, -10867}, asInput({MicrophoneInputFailure::captureFailed{-10867}})},
      {{RecordEnd::failed, Platform::RecordEnding{}.code}, asInput({MicrophoneInputFailure::captureFailed{0}})},
  };
  for (const auto& row : cases)
    EXPECT_EQ(captureFailure(row.ending), row.failure) << static_cast<int>(row.ending.reason);
}

TEST_F(Capture, AMissingOrDeadDeviceCannotBeOpened) {
  AudioDevice& dead = audio_.addDevice({"dead-uid", "Dead", AudioTransport::usb, 48000, 1});
  dead.setAlive(false);
  for (const auto* uid : {"no-such-uid", "dead-uid"}) {
    EXPECT_FALSE(microphone_.isPrepared(inputID(uid)));
    auto sink = std::make_shared<RecordingCaptureSink>();
    EXPECT_EQ(microphone_.open(inputID(uid), sink), std::unexpected(asInput(disconnectedFailure()))) << uid;
    EXPECT_TRUE(sink->order().empty()) << uid;
  }
  EXPECT_EQ(audio_.liveStreams(), 0u);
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
    audio_.addDevice({uid, "Format", AudioTransport::usb, row.rate, row.channels});
    auto sink = std::make_shared<RecordingCaptureSink>();
    ASSERT_TRUE(microphone_.open(inputID(uid), sink).has_value());
    sink->waitForStart();
    if (row.supported) {
      EXPECT_EQ(sink->order(), std::vector<std::string>{"running"}) << row.rate << " Hz, " << row.channels;
    } else {
      EXPECT_EQ(sink->failures(), std::vector{badFormat()}) << row.rate << " Hz, " << row.channels;
      EXPECT_EQ(sink->runningCount(), 0) << row.rate << " Hz, " << row.channels;
    }
    settle();
  }
  audio_.drainNotifications();
  EXPECT_EQ(audio_.liveStreams(), 0u);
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
  EXPECT_EQ(audio_.sources().now(), std::chrono::nanoseconds(5'000'000'000));
  EXPECT_TRUE(sink->failures().empty());
}

TEST_F(Capture, AStretchWithoutATimeGivesNoPresentationTime) {
  headset_.omitTimes(true);
  auto sink = openRunning(headset_);
  headset_.runCycles(1);
  ASSERT_EQ(sink->captures().size(), 1u);
  EXPECT_EQ(sink->captures()[0].presented, std::nullopt);
}

TEST(CaptureHostTime, ClampsAtTheLargestSignedValue) {
  Platform::MainQueue queue;
  ManualHostClock clock(std::numeric_limits<std::uint64_t>::max() - 10);
  AudioSystem audio(queue, clock);
  AudioDevice& device = audio.addDevice({"desk-uid", "Desk", AudioTransport::usb, 48000, 1});
  PortMicrophone microphone(queue, audio.sources());
  auto sink = std::make_shared<RecordingCaptureSink>();
  ASSERT_TRUE(microphone.open(inputID("desk-uid"), sink).has_value());
  sink->waitForStart();
  device.runCycles(1);
  closeAndSettle(microphone);
  const auto largest = std::chrono::nanoseconds(std::numeric_limits<std::int64_t>::max());
  ASSERT_EQ(sink->captures().size(), 1u);
  EXPECT_EQ(sink->captures()[0].presented, largest);
  EXPECT_EQ(audio.sources().now(), largest);
}

TEST_F(Capture, AfterCloseWithoutCompletionNoBufferArrivesEvenFromACycleInProgress) {
  auto sink = openRunning(desk_);
  std::promise<void> inside;
  std::promise<void> release;
  desk_.duringNextRead([&] {
    inside.set_value();
    release.get_future().wait();
  });
  std::thread cycle([&] { desk_.runCycles(1); });
  inside.get_future().wait();
  // The read is in progress; close detaches the sink, waiting for a call
  // into it that has begun.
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

TEST_F(Capture, ACloseCompletionRunsOnceAfterTheStreamStopped) {
  auto sink = openRunning(desk_);
  std::promise<std::vector<std::string>> seen;
  int runs = 0;
  microphone_.close([&] {
    ++runs;
    seen.set_value(audio_.events());
  });
  const auto events = seen.get_future().get();
  EXPECT_EQ(events, (std::vector<std::string>{"stream started desk-uid", "stream stopped desk-uid"}));
  settle();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(desk_.startedStreams(), 0u);
  EXPECT_EQ(audio_.liveStreams(), 0u);
}

// Whatever ends a running capture, the device going or changing, the
// server ending the stream or a read that fails or comes up short, ends it
// once: the sink hears its failure and nothing after it until close.
TEST_F(Capture, ChangesAndFailedReadsWhileRunningEndTheCaptureOnce) {
  const struct {
    const char* name;
    std::function<void(AudioDevice&)> change;
    AudioCaptureFailure failure;
  } cases[] = {
      {"unplugged", [](AudioDevice& device) { device.unplug(); }, asInput(disconnectedFailure())},
      {"died", [](AudioDevice& device) { device.setAlive(false); }, asInput(disconnectedFailure())},
      {"rate changed", [](AudioDevice& device) { device.setNominalRate(44100); }, badFormat()},
      {"stream ended", [](AudioDevice& device) { device.endStreamsUnexpectedly(); }, asInput(disconnectedFailure())},
      {"samples short", [](AudioDevice& device) { device.shortenNextRead(1); }, badFormat()},
      {"source gone", [](AudioDevice& device) { device.failNextRead({RecordEnd::sourceGone}); },
       asInput(disconnectedFailure())},
      {"server error",
       [](AudioDevice& device) {
         device.failNextRead({RecordEnd::failed, -1});
       },
       asInput({MicrophoneInputFailure::captureFailed{-1}})},
      {"held elsewhere", [](AudioDevice& device) { device.setBusyElsewhere(true); }, asInput(unavailableFailure())},
  };
  int made = 0;
  for (const auto& row : cases) {
    const auto uid = "changing-" + std::to_string(made++);
    AudioDevice& device = audio_.addDevice({uid, "Changing", AudioTransport::usb, 48000, 1});
    auto sink = openRunning(device);
    device.runCycles(1);
    row.change(device);
    audio_.drainNotifications();
    device.runCycles(3);
    sink->waitForFailures(1);
    EXPECT_EQ(sink->order(), (std::vector<std::string>{"running", "captured", "failed"})) << row.name;
    EXPECT_EQ(sink->failures(), std::vector{row.failure}) << row.name;
    settle();
  }
}

// After its first failure the device may go on changing: the sink hears
// nothing more, neither buffers nor a second failure.
TEST_F(Capture, TheFirstEndingIsTheOnlyOneAndNothingFollowsIt) {
  auto sink = openRunning(desk_);
  desk_.runCycles(1);
  desk_.setNominalRate(44100);
  audio_.drainNotifications();
  desk_.runCycles(2);
  desk_.endStreamsUnexpectedly();
  desk_.setBusyElsewhere(true);
  desk_.unplug();
  audio_.drainNotifications();
  EXPECT_EQ(sink->order(), (std::vector<std::string>{"running", "captured", "failed"}));
  EXPECT_EQ(sink->failures(), std::vector{badFormat()});
}

TEST_F(Capture, AFailedStartIsReportedThroughTheSink) {
  const struct {
    RecordEnding ending;
    AudioCaptureFailure failure;
  } cases[] = {
      {{RecordEnd::unavailable}, asInput(unavailableFailure())},
      {{RecordEnd::sourceGone}, asInput(disconnectedFailure())},
      {{RecordEnd::failed, -10867}, asInput({MicrophoneInputFailure::captureFailed{-10867}})},
  };
  for (const auto& row : cases) {
    desk_.failNextStart(row.ending);
    auto sink = std::make_shared<RecordingCaptureSink>();
    ASSERT_TRUE(microphone_.open(inputID("desk-uid"), sink).has_value());
    sink->waitForStart();
    EXPECT_EQ(sink->runningCount(), 0);
    EXPECT_EQ(sink->failures(), std::vector<AudioCaptureFailure>{row.failure}) << static_cast<int>(row.ending.reason);
    settle();
  }
}

TEST_F(Capture, OpeningAnotherInputClosesTheCaptureStillRunning) {
  auto first = openRunning(desk_);
  desk_.runCycles(2);
  EXPECT_EQ(first->captures().size(), 2u);
  EXPECT_EQ(desk_.startedStreams(), 1u);

  auto second = openRunning(headset_);
  desk_.runCycles(2);
  headset_.runCycles(2);
  EXPECT_EQ(first->captures().size(), 2u);
  EXPECT_TRUE(first->failures().empty());
  EXPECT_EQ(second->captures().size(), 2u);
  EXPECT_TRUE(second->failures().empty());
  settle();
  EXPECT_EQ(desk_.startedStreams() + headset_.startedStreams(), 0u);
  EXPECT_EQ(audio_.liveStreams(), 0u);
}

// A sound server whose finished streams hand their last frames on late,
// when the test says: a stream is drained once told so, or once stopped.
class LateServer final : public Platform::SoundRecorder {
 public:
  class Stream final : public Platform::RecordStream {
   public:
    explicit Stream(LateServer& server) : server_(&server) {}
    void stop() override {
      ++server_->stops;
      server_->drain();
    }
    void finish(Drained drained) override { server_->drained = std::move(drained); }

   private:
    LateServer* server_;
  };

  std::expected<std::unique_ptr<Platform::RecordStream>, RecordEnding> record(
      const std::string&, std::shared_ptr<Platform::RecordSink> sink) override {
    sink->started({48000, 1});
    sinks.push_back(std::move(sink));
    return std::make_unique<Stream>(*this);
  }
  std::chrono::nanoseconds now() const override { return {}; }

  void drain() {
    if (auto told = std::move(drained)) {
      drained = nullptr;
      told();
    }
  }
  // The frames a stream hands on: ten of silence.
  void hand(std::size_t stream) {
    static const float silence[10]{};
    sinks.at(stream)->frames({10, silence, std::nullopt});
  }

  std::vector<std::shared_ptr<Platform::RecordSink>> sinks;
  Platform::RecordStream::Drained drained;
  int stops = 0;
};

// A close that waits for the capture's end takes what the server hands on
// after it, until the stream is drained; then the completion runs and no
// more frames arrive. A capture opened while another still drains stops
// the other first, and the other's completion still runs: a dictation
// finishing never waits on a capture that was replaced.
TEST(FinishingCapture, TakesTheLateFramesUntilDrainedAndEveryCompletionRuns) {
  Platform::MainQueue queue;
  LateServer server;
  RecordCaptureBackend backend(queue, server);
  auto first = std::make_shared<RecordingCaptureSink>();
  ASSERT_TRUE(backend.open(inputID("late"), first));
  std::promise<void> firstClosed;
  backend.close([&] { firstClosed.set_value(); });
  server.hand(0);
  EXPECT_EQ(first->captures().size(), 1u);
  EXPECT_EQ(server.stops, 0);
  server.drain();
  firstClosed.get_future().wait();
  server.hand(0);
  EXPECT_EQ(first->captures().size(), 1u);

  auto second = std::make_shared<RecordingCaptureSink>();
  ASSERT_TRUE(backend.open(inputID("late"), second));
  std::promise<void> secondClosed;
  backend.close([&] { secondClosed.set_value(); });
  auto third = std::make_shared<RecordingCaptureSink>();
  ASSERT_TRUE(backend.open(inputID("late"), third));
  secondClosed.get_future().wait();
  server.hand(1);
  EXPECT_TRUE(second->captures().empty());
  server.hand(2);
  EXPECT_EQ(third->captures().size(), 1u);
  backend.close();
}

}  // namespace
}  // namespace VelunorAgent::testing
