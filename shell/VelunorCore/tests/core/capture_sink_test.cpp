// The capture sink as the shell's audio thread feeds it, through the audio
// probe over the shell's microphone of the test tree: which buffers the core
// takes (sample count, frames, rate, channels, layout), what the probe's
// summary makes of them, and the run's ends (a failure, the drain, buffers
// after the end).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorCore/generated/core_config_objects.hpp"
#include "core/session_fixture.hpp"
#include "run_awaitable.hpp"

namespace VelunorCore::testing::session::capture_sink {
namespace {

constexpr const char* kUnsupported = "failed.capture.unsupportedFormat";

std::vector<float> floats(std::size_t count, float value = 0.25f) { return std::vector<float>(count, value); }

struct Buffer {
  std::vector<float> samples;
  std::uint32_t frames;
  double rate;
  std::uint32_t channels;
  bool planar;
};

struct CaptureSinkTest : ::testing::Test {
  std::shared_ptr<CoreAudioProbe> made() {
    auto probe = tap->audioProbe(microphone, clock, permission, std::nullopt);
    if (!probe) {
      ADD_FAILURE() << "no probe";
      return nullptr;
    }
    const auto handle = (*probe)->boundaryCloneHandle();
    velunor_test_watch_audio_probe(handle);
    CoreCallStatus freed{};
    velunor_ffi_fn_free_coreaudioprobe(handle, &freed);
    (*probe)->open();
    return *probe;
  }
  void TearDown() override { velunor_test_join_cores(); }

  std::shared_ptr<LiveTap> tap = LiveTap::new_(false);
  std::shared_ptr<PcmMicrophone> microphone = std::make_shared<PcmMicrophone>();
  std::shared_ptr<SteadyCaptureClock> clock = std::make_shared<SteadyCaptureClock>();
  std::shared_ptr<GrantedPermission> permission = std::make_shared<GrantedPermission>();
};

TEST_F(CaptureSinkTest, TheCoreTakesOnlyBuffersWhoseSamplesFramesRateAndChannelsAgree) {
  const auto nan = std::numeric_limits<double>::quiet_NaN();
  const auto inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    Buffer buffer;
    bool taken;
  } cases[] = {
      {"4 stereo frames in 8 samples", {floats(8), 4, 48000, 2, false}, true},
      {"the same frames planar", {floats(8), 4, 48000, 2, true}, true},
      {"8000 Hz mono", {floats(4), 4, 8000, 1, false}, true},
      {"192000 Hz with 8 channels", {floats(16), 2, 192000, 8, false}, true},
      {"7 samples", {floats(7), 4, 48000, 2, false}, false},
      {"9 samples", {floats(9), 4, 48000, 2, false}, false},
      {"8 frames announced for 8 samples of stereo", {floats(8), 8, 48000, 2, false}, false},
      {"a fractional rate", {floats(4), 4, 44100.5, 1, false}, false},
      {"7999 Hz", {floats(4), 4, 7999, 1, false}, false},
      {"192001 Hz", {floats(4), 4, 192001, 1, false}, false},
      {"an infinite rate", {floats(4), 4, inf, 1, false}, false},
      {"a rate that is no number", {floats(4), 4, nan, 1, false}, false},
      {"no channel", {{}, 4, 48000, 0, false}, false},
      {"9 channels", {floats(36), 4, 48000, 9, false}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tap = LiveTap::new_(false);
    microphone = std::make_shared<PcmMicrophone>();
    microphone->play([buffer = c.buffer](const std::shared_ptr<CaptureSink>& sink) {
      sink->running();
      sink->captured(buffer.samples, buffer.frames, buffer.rate, buffer.channels, buffer.planar, std::nullopt);
    });
    const auto probe = made();
    ASSERT_TRUE(probe);
    ASSERT_EQ(run(probe->start("built-in")), std::nullopt);
    if (c.taken) {
      run(probe->finish());
      waitUntil([&] { return probe->summary().has_value(); });
      EXPECT_EQ(probe->summary()->inputFrames, c.buffer.frames);
      EXPECT_EQ(probe->summary()->endedBy, CaptureEndedBy::release);
      EXPECT_EQ(probe->started()->firstSampleOffset, std::nullopt) << "the buffer had no presentation time";
    } else {
      waitUntil([&] { return tap->uplinkEnd().has_value(); });
      EXPECT_EQ(tap->uplinkEnd(), std::optional<std::string>(kUnsupported));
      EXPECT_EQ(probe->summary(), std::nullopt);
      run(probe->cancel());
    }
  }
}

TEST_F(CaptureSinkTest, AFailureEndsTheRunAndBuffersAfterTheEndChangeNothing) {
  const AudioCaptureFailure lost{
      AudioCaptureFailure::input{MicrophoneInputFailure{MicrophoneInputFailure::captureFailed{-50}}}};
  microphone->play([lost](const std::shared_ptr<CaptureSink>& sink) {
    sink->running();
    sink->failed(lost);
    sink->captured(floats(1600), 1600, 16000, 1, false, std::nullopt);
  });
  const auto failing = made();
  ASSERT_TRUE(failing);
  ASSERT_EQ(run(failing->start("built-in")), std::nullopt);
  waitUntil([&] { return tap->uplinkEnd().has_value(); });
  EXPECT_EQ(tap->uplinkEnd(), std::optional<std::string>("failed.capture.captureFailed"));
  EXPECT_EQ(failing->sent().bytes, 0u) << "the buffer after the failure was dropped";
  run(failing->cancel());

  // Drained after the device stopped: the close still signals, once, and the
  // run ends as a release; a late buffer and a late failure change nothing.
  tap = LiveTap::new_(false);
  microphone = std::make_shared<PcmMicrophone>();
  microphone->play([](const std::shared_ptr<CaptureSink>& sink) {
    sink->running();
    sink->captured(floats(1600), 1600, 16000, 1, false, std::nullopt);
  });
  const auto released = made();
  ASSERT_TRUE(released);
  ASSERT_EQ(run(released->start("built-in")), std::nullopt);
  run(released->finish());
  // The uplink's end is told apart from the summary, and may come after it.
  waitUntil([&] { return released->summary().has_value() && tap->uplinkEnd().has_value(); });
  const auto summary = released->summary();
  EXPECT_EQ(summary->inputFrames, 1600u);
  EXPECT_EQ(summary->endedBy, CaptureEndedBy::release);
  const auto sent = released->sent();
  const auto sink = microphone->lastSink();
  ASSERT_TRUE(sink);
  sink->captured(floats(1600), 1600, 16000, 1, false, std::nullopt);
  sink->running();
  sink->failed(lost);
  EXPECT_EQ(released->summary(), summary);
  EXPECT_EQ(released->sent(), sent);
  EXPECT_EQ(tap->uplinkEnd(), std::optional<std::string>("finished.release"));
}

TEST_F(CaptureSinkTest, TheFirstRunningFixesTheDeviceStart) {
  clock->answer(100.0);
  microphone->play([clock = clock](const std::shared_ptr<CaptureSink>& sink) {
    clock->answer(100.25);
    sink->running();
    clock->answer(100.75);
    sink->running();
    sink->captured(floats(1600), 1600, 16000, 1, false, 100.5);
  });
  const auto probe = made();
  ASSERT_TRUE(probe);
  ASSERT_EQ(run(probe->start("built-in")), std::nullopt);
  run(probe->finish());
  waitUntil([&] { return probe->summary().has_value(); });
  EXPECT_EQ(probe->summary()->deviceStarted, std::optional<double>(0.25));
  ASSERT_TRUE(probe->started());
  EXPECT_EQ(probe->started()->firstSampleOffset, std::optional<double>(0.5));
}

// A capture clock that answers no time on the host's base stops the
// process when the capture reads it.
TEST_F(CaptureSinkTest, AClockValueThatIsNoHostTimeStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* name;
    double seconds;
  } cases[] = {
      {"negative", -0.5},
      {"not a number", std::numeric_limits<double>::quiet_NaN()},
      {"beyond 2^63 seconds", 1e20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(
        {
          clock->answer(c.seconds);
          const auto probe = made();
          (void)run(probe->start("built-in"));
          run(probe->finish());
        },
        "CaptureClock.now answered .* seconds, which is no time on the capture clock");
  }
  // What the host clock answers meets the bounds and never goes back.
  const auto probe = made();
  ASSERT_TRUE(probe);
  ASSERT_EQ(run(probe->start("built-in")), std::nullopt);
  run(probe->finish());
  EXPECT_FALSE(clock->readers().empty());
  EXPECT_FALSE(clock->wentBack());
}

}  // namespace
}  // namespace VelunorCore::testing::session::capture_sink
