// The microphone, capture clock, permission and input-list bridges with the
// test as the shell: real C tables registered through the real registration
// exports, and every buffer, drain signal, change and reply answer given
// through the exports of the C header.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "velunor/async/spawned.hpp"
#include "sample_buffers.hpp"
#include "values/value_tables.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/audio/capture/controller.hpp"
#include "velunor/audio/capture/queue.hpp"
#include "velunor/audio/microphone/inputs_listener.hpp"
#include "velunor/audio/testing/fake_microphone.hpp"
#include "velunor/ffi/generated/audio_ports_converters.hpp"
#include "velunor/ffi/generated/velunor_core.h"
#include "velunor/ffi/ports/audio_bridges.hpp"
#include "velunor/ffi/ports/capture_sink.hpp"

namespace velunor::ffi::ports {
namespace {

using testing::outcome;
using testing::tag;
using testing::text_of;

namespace asio = boost::asio;
namespace gen = generated;
using audio::capture::AudioCaptureEvent;
using audio::capture::AudioCaptureFailure;
using audio::microphone::MicrophoneInputId;
using testing::Bytes;
using testing::received;
using testing::shell_buffer;
using testing::text_bytes;

constexpr std::uint64_t mic_handle = 1;
constexpr std::uint64_t clock_handle = 3;
constexpr std::uint64_t permission_handle = 5;
constexpr std::uint64_t inputs_handle = 7;

Bytes f64(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  Bytes out;
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(bits >> shift));
  return out;
}
std::uint64_t handle_in(const Bytes& bytes, std::size_t at) {
  std::uint64_t handle = 0;
  for (std::size_t i = at; i < at + 8; ++i) handle = handle << 8 | bytes[i];
  return handle;
}

// Samples as the boundary carries a sequence of them: each float's bits,
// most significant byte first.
Bytes sample_bytes(const std::vector<float>& samples) {
  Bytes out;
  for (const float sample : samples) {
    const auto bits = std::bit_cast<std::uint32_t>(sample);
    for (int b = 3; b >= 0; --b) out.push_back(static_cast<std::uint8_t>(bits >> (8 * b)));
  }
  return out;
}

// One buffer as the shell hands it over.
struct ShellBuffer {
  std::vector<float> samples{};
  std::uint32_t frames = 0;
  double rate = 16000;
  std::uint32_t channels = 1;
  bool non_interleaved = false;
  std::optional<double> presented{};
  // Samples beyond the frames' (a negative count cuts them short).
  int extra_samples = 0;
};

ShellBuffer filled(std::uint32_t frames, std::uint32_t channels = 1, double rate = 16000) {
  std::vector<float> samples(std::size_t{frames} * channels);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i % 200) / 400.0f - 0.25f;
  return {.samples = std::move(samples), .frames = frames, .rate = rate, .channels = channels};
}

// The export as the shell's wrapper calls it: the samples serialised behind
// their count, the presentation time as an optional.
CoreCallStatus deliver(std::uint64_t sink, const ShellBuffer& buffer) {
  auto samples = buffer.samples;
  if (buffer.extra_samples < 0) samples.resize(samples.size() - static_cast<std::size_t>(-buffer.extra_samples));
  samples.resize(samples.size() + static_cast<std::size_t>(std::max(buffer.extra_samples, 0)), 0.0f);
  auto serialised = tag(static_cast<std::int32_t>(samples.size()));
  const auto bytes = sample_bytes(samples);
  serialised.insert(serialised.end(), bytes.begin(), bytes.end());
  Bytes presented{0};
  if (buffer.presented) presented = testing::bytes({{1}, f64(*buffer.presented)});
  CoreCallStatus status{};
  CoreCallStatus cloned{};
  velunor_ffi_fn_method_capturesink_captured(velunor_ffi_fn_clone_capturesink(sink, &cloned), shell_buffer(serialised),
                                             buffer.frames, buffer.rate, buffer.channels,
                                             buffer.non_interleaved ? 1 : 0, shell_buffer(presented), &status);
  return status;
}

// --- The shell's microphone: a small device that keeps the sink and the
// drain it was handed and calls them from a thread of its own.

struct ShellMicrophone {
  std::mutex mutex;
  std::vector<std::string> calls;  // "prepare usb", "open usb", "close none", "close drain"
  std::optional<std::uint64_t> sink;
  std::optional<std::uint64_t> drain;
  Bytes prepare_answer{0};
  bool prepared = false;

  void note(std::string call) {
    const std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }
  // Runs `feed` on the device's own thread, as an audio callback would.
  template <class Feed>
  void on_device_thread(Feed feed) {
    std::thread device(feed);
    device.join();
  }
  void push(const std::vector<ShellBuffer>& buffers) {
    on_device_thread([&] {
      for (const auto& buffer : buffers) EXPECT_EQ(outcome(deliver(*sink, buffer)), "0");
    });
  }
  void running() {
    on_device_thread([&] {
      CoreCallStatus status{};
      velunor_ffi_fn_method_capturesink_running(velunor_ffi_fn_clone_capturesink(*sink, &status), &status);
    });
  }
  // Signals the drain of the last close from the device thread, then lets go
  // of it and of the sink, as the shell does once its capture is over.
  void drained() {
    on_device_thread([&] {
      CoreCallStatus status{};
      velunor_ffi_fn_method_capturedrain_signal(velunor_ffi_fn_clone_capturedrain(*drain, &status), &status);
      velunor_ffi_fn_free_capturedrain(*drain, &status);
      velunor_ffi_fn_free_capturesink(*sink, &status);
    });
    drain.reset();
    sink.reset();
  }
};
ShellMicrophone* microphone = nullptr;

std::atomic<double> shell_now{1.0};
audio::microphone::MicrophoneAuthorization shell_status = audio::microphone::MicrophoneAuthorization::Authorized;
std::vector<std::uint64_t> permission_replies;

struct ShellInputs {
  Bytes available;
  std::vector<std::uint64_t> listeners;
  int stops = 0;
};
ShellInputs* inputs = nullptr;

const MicCaptureCallbackTable mic_table{
    [](std::uint64_t) {},
    [](std::uint64_t handle) { return handle; },
    [](std::uint64_t, CoreBuffer input, CoreBuffer* result, CoreCallStatus*) {
      microphone->note("prepare " + text_of(input));
      microphone->prepared = true;
      *result = shell_buffer(microphone->prepare_answer);
    },
    [](std::uint64_t, CoreBuffer input, std::int8_t* result, CoreCallStatus*) {
      microphone->note("is_prepared " + text_of(input));
      *result = microphone->prepared ? 1 : 0;
    },
    [](std::uint64_t, CoreBuffer input, std::uint64_t sink, CoreBuffer* result, CoreCallStatus*) {
      microphone->note("open " + text_of(input));
      microphone->sink = sink;
      *result = shell_buffer({0});
    },
    [](std::uint64_t, CoreBuffer drained, std::int8_t*, CoreCallStatus*) {
      const auto bytes = received(drained);
      if (bytes.size() == 9 && bytes[0] == 1) {
        microphone->drain = handle_in(bytes, 1);
        microphone->note("close drain");
      } else {
        microphone->note(bytes == Bytes{0} ? "close none" : "close unreadable");
      }
    },
};

const CaptureClockCallbackTable clock_table{
    [](std::uint64_t) {},
    [](std::uint64_t handle) { return handle; },
    [](std::uint64_t, double* result, CoreCallStatus*) { *result = shell_now.load(); },
};

const MicrophonePermissionCallbackTable permission_table{
    [](std::uint64_t) {},
    [](std::uint64_t handle) { return handle; },
    [](std::uint64_t, CoreBuffer* result, CoreCallStatus*) {
      *result = shell_buffer(tag(static_cast<std::int32_t>(shell_status) + 1));
    },
    [](std::uint64_t, std::uint64_t reply, std::int8_t*, CoreCallStatus*) { permission_replies.push_back(reply); },
};

const MicrophoneInputsCallbackTable inputs_table{
    [](std::uint64_t) {},
    [](std::uint64_t handle) { return handle; },
    [](std::uint64_t, CoreBuffer* result, CoreCallStatus*) { *result = shell_buffer(inputs->available); },
    [](std::uint64_t, std::uint64_t listener, std::int8_t*, CoreCallStatus*) { inputs->listeners.push_back(listener); },
    [](std::uint64_t, std::int8_t*, CoreCallStatus*) { ++inputs->stops; },
};

void register_tables() {
  velunor_ffi_fn_init_callback_vtable_miccapture(&mic_table);
  velunor_ffi_fn_init_callback_vtable_captureclock(&clock_table);
  velunor_ffi_fn_init_callback_vtable_microphonepermission(&permission_table);
  velunor_ffi_fn_init_callback_vtable_microphoneinputs(&inputs_table);
}

template <typename T>
std::shared_ptr<T> shell_port(std::uint64_t handle) {
  return Converter<std::shared_ptr<T>>::lift(handle);
}

// --- Capture runs of the landed controller, over the test's ports or over
// the bridges.

struct CaptureRun {
  std::vector<AudioCaptureEvent> events;
  std::vector<audio::framing::AudioChunk> chunks;
};

template <class T>
T block_on(async::CoreRuntime& runtime, asio::awaitable<T> task) {
  return async::awaited_on(runtime.handle().executor(), std::move(task));
}

std::vector<AudioCaptureEvent> all_events(async::CoreRuntime& runtime, audio::capture::CaptureEvents& events) {
  return block_on(runtime, [](audio::capture::CaptureEvents& e) -> asio::awaitable<std::vector<AudioCaptureEvent>> {
    std::vector<AudioCaptureEvent> all;
    while (auto event = co_await e.next()) all.push_back(std::move(*event));
    co_return all;
  }(events));
}

std::vector<audio::framing::AudioChunk> taken_chunks(audio::capture::UnsentAudioQueue& queue) {
  std::vector<audio::framing::AudioChunk> sent;
  for (;;) {
    auto taken = queue.take();
    auto* chunk = std::get_if<audio::framing::AudioChunk>(&taken);
    if (!chunk) break;
    queue.handed_over(chunk->sequence, chunk->bytes.size());
    sent.push_back(std::move(*chunk));
  }
  return sent;
}

const MicrophoneInputId built_in{"built-in"};

// The buffers fed to the pipeline straight from the fake microphone.
CaptureRun direct_run(const std::vector<ShellBuffer>& buffers) {
  auto runtime = *async::CoreRuntime::with_workers(1, "direct-run");
  auto permission = std::make_shared<audio::testing::FakePermission>();
  auto fake = std::make_shared<audio::testing::FakeMicrophone>();
  auto clock = std::make_shared<audio::testing::FakeCaptureClock>();
  clock->set(*audio::Duration::from_seconds(shell_now.load()));
  auto controller = audio::capture::CaptureController::create(runtime->handle(), {}, {permission, fake, clock});
  auto queue = audio::capture::UnsentAudioQueue::create();
  auto events = controller->start(built_in, queue, nullptr);
  CaptureRun run;
  if (!events) {
    ADD_FAILURE() << "the direct run did not start";
    return run;
  }
  std::vector<std::pair<audio::pcm::PcmBuffer, std::optional<audio::Duration>>> pcm;
  for (const auto& b : buffers) {
    auto format = audio::pcm::PcmFormat::create(b.channels, b.non_interleaved, b.rate);
    std::optional<audio::Duration> at;
    if (b.presented) at = audio::Duration::from_seconds(*b.presented);
    pcm.emplace_back(*audio::pcm::PcmBuffer::create(*format, b.frames, b.samples), at);
  }
  fake->on_device_thread([](audio::capture::CaptureSink& sink) { sink.running(); });
  fake->push(std::move(pcm));
  controller->finish();
  fake->drained();
  run.events = all_events(*runtime, *events);
  run.chunks = taken_chunks(*queue);
  runtime->shutdown_and_join();
  return run;
}

class AudioBridges : public ::testing::Test {
 protected:
  void SetUp() override {
    microphone = &microphone_;
    inputs = &inputs_;
    shell_now = 1.0;
    shell_status = audio::microphone::MicrophoneAuthorization::Authorized;
    permission_replies.clear();
    register_tables();
  }
  void TearDown() override {
    runtime_->shutdown_and_join();
    microphone = nullptr;
    inputs = nullptr;
  }

  std::shared_ptr<audio::capture::CaptureController> bridged_controller() {
    return audio::capture::CaptureController::create(
        runtime_->handle(), {},
        {std::make_shared<PermissionBridge>(shell_port<gen::MicrophonePermission>(permission_handle)),
         std::make_shared<MicBridge>(shell_port<gen::MicCapture>(mic_handle)),
         std::make_shared<ClockBridge>(shell_port<gen::CaptureClock>(clock_handle))});
  }

  // The buffers pushed by the shell's device through the bridges.
  CaptureRun bridged_run(const std::vector<ShellBuffer>& buffers) {
    auto controller = bridged_controller();
    auto queue = audio::capture::UnsentAudioQueue::create();
    auto events = controller->start(built_in, queue, nullptr);
    CaptureRun run;
    if (!events || !microphone_.sink) {
      ADD_FAILURE() << "the bridged run did not open the shell's microphone";
      return run;
    }
    microphone_.running();
    microphone_.push(buffers);
    controller->finish();
    if (!microphone_.drain) {
      ADD_FAILURE() << "the close handed the shell no drain";
      return run;
    }
    microphone_.drained();
    run.events = all_events(*runtime_, *events);
    run.chunks = taken_chunks(*queue);
    return run;
  }

  std::shared_ptr<async::CoreRuntime> runtime_ = *async::CoreRuntime::with_workers(1, "audio-bridges");
  ShellMicrophone microphone_;
  ShellInputs inputs_;
};

TEST_F(AudioBridges, ACaptureRunThroughTheBridgesEqualsTheDirectRunByteForByte) {
  // Planar stereo whose channels differ, so that reading it interleaved, or
  // its channels swapped in time, would change what the pipeline makes.
  ShellBuffer planar{.frames = 960, .rate = 48000, .channels = 2, .non_interleaved = true, .presented = 1.02};
  for (std::uint32_t i = 0; i < 960; ++i) planar.samples.push_back(static_cast<float>(i) / 960.0f);
  planar.samples.insert(planar.samples.end(), 960, -0.5f);
  struct Row {
    const char* what;
    std::vector<ShellBuffer> buffers;
  };
  auto mono = filled(4800, 1, 48000);
  mono.presented = 1.01;
  auto later = filled(4800, 1, 48000);
  later.presented = 1.11;
  const std::vector<Row> rows{
      {"mono at 48 kHz with times", {mono, later}},
      {"non-interleaved stereo", {planar, planar}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    microphone_.calls.clear();
    const auto bridged = bridged_run(row.buffers);
    const auto direct = direct_run(row.buffers);
    EXPECT_EQ(microphone_.calls, (std::vector<std::string>{"is_prepared built-in", "open built-in", "close drain"}));
    ASSERT_FALSE(direct.chunks.empty());
    EXPECT_EQ(bridged.chunks, direct.chunks);
    ASSERT_EQ(bridged.events.size(), 2u);
    EXPECT_EQ(bridged.events, direct.events);
    EXPECT_TRUE(std::holds_alternative<AudioCaptureEvent::Finished>(bridged.events[1].value));
  }
}

// A capture started over the fake microphone, whose pipeline sink the test
// wraps and hands over as the shell would receive it.
class CapturedBuffers : public AudioBridges {
 protected:
  struct Capture {
    std::shared_ptr<audio::capture::CaptureSink> sink;
    std::uint64_t handle;
    audio::capture::CaptureEvents events;
  };
  // A new capture into a queue of its own.
  Capture start() {
    auto events = controller_->start(built_in, audio::capture::UnsentAudioQueue::create(), nullptr);
    EXPECT_TRUE(events.has_value());
    auto sink = fake_->sink();
    const auto handle = Converter<std::shared_ptr<CaptureSink>>::lower(std::make_shared<CaptureSink>(sink));
    return {sink, handle, std::move(*events)};
  }
  void release(const Capture& capture) {
    CoreCallStatus status{};
    velunor_ffi_fn_free_capturesink(capture.handle, &status);
  }
  // The first event of a capture that has one waiting.
  AudioCaptureEvent first_event(audio::capture::CaptureEvents& events) {
    return block_on(*runtime_, [](audio::capture::CaptureEvents& e) -> asio::awaitable<AudioCaptureEvent> {
      co_return *co_await e.next();
    }(events));
  }

  std::shared_ptr<audio::testing::FakeMicrophone> fake_ = std::make_shared<audio::testing::FakeMicrophone>();
  std::shared_ptr<audio::testing::FakeCaptureClock> clock_ = std::make_shared<audio::testing::FakeCaptureClock>();
  std::shared_ptr<audio::capture::CaptureController> controller_ = audio::capture::CaptureController::create(
      runtime_->handle(), {}, {std::make_shared<audio::testing::FakePermission>(), fake_, clock_});
};

TEST_F(CapturedBuffers, ABufferNotReadableAsItsFormatEndsTheRunWithUnsupportedFormatAndTheShellSeesNothing) {
  struct Row {
    const char* what;
    ShellBuffer buffer;
    bool forwarded;
  };
  auto samples_cut = [](ShellBuffer b, int extra) {
    b.extra_samples = extra;
    return b;
  };
  const std::vector<Row> rows{
      {"a frame announced without its sample", ShellBuffer{.frames = 1}, false},
      {"0 channels", ShellBuffer{.frames = 480, .channels = 0}, false},
      {"9 channels", filled(480, 9), false},
      {"44100.5 Hz", filled(441, 1, 44100.5), false},
      {"7999 Hz", filled(480, 1, 7999), false},
      {"192000.0 Hz", filled(480, 1, 192000), true},
      {"480 frames of 2 channels in 960 samples", filled(480, 2), true},
      {"480 frames of 2 channels in 959 samples", samples_cut(filled(480, 2), -1), false},
      {"480 frames of 2 channels in 961 samples", samples_cut(filled(480, 2), 1), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto capture = start();
    EXPECT_EQ(outcome(deliver(capture.handle, row.buffer)), "0") << "nothing reaches the shell";
    EXPECT_EQ(capture.sink->first_buffer_seen(), row.forwarded);
    EXPECT_EQ(capture.sink->ended(), !row.forwarded);
    if (!row.forwarded) {
      EXPECT_EQ(first_event(capture.events),
                AudioCaptureEvent{AudioCaptureEvent::Failed{{AudioCaptureFailure::UnsupportedFormat{}}}});
    }
    release(capture);
  }
}

TEST_F(CapturedBuffers, AnArgumentThatDoesNotLiftIsNamedAndNothingReachesThePipeline) {
  auto capture = start();
  const Bytes good_samples = testing::bytes({tag(1), sample_bytes({0.5f})});
  struct Row {
    const char* argument;
    Bytes samples;
    std::int8_t non_interleaved;
    Bytes presented;
  };
  const std::vector<Row> rows{
      {"samples", testing::bytes({tag(2), sample_bytes({0.5f})}), 0, {0}},
      {"samples", testing::bytes({tag(1), {0x3f, 0x00, 0x00}}), 0, {0}},
      {"non_interleaved", good_samples, 2, {0}},
      {"presented", good_samples, 0, {2}},
      {"presented", good_samples, 0, {1, 0, 0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.argument);
    CoreCallStatus status{};
    velunor_ffi_fn_method_capturesink_captured(velunor_ffi_fn_clone_capturesink(capture.handle, &status),
                                               shell_buffer(row.samples), 1, 16000, 1, row.non_interleaved,
                                               shell_buffer(row.presented), &status);
    ASSERT_EQ(status.code, 2);
    EXPECT_TRUE(text_of(status.error_buf).starts_with(std::string("Failed to convert arg '") + row.argument + "':"));
  }
  CoreCallStatus status{};
  velunor_ffi_fn_method_capturesink_failed(velunor_ffi_fn_clone_capturesink(capture.handle, &status),
                                           shell_buffer(tag(4)), &status);
  ASSERT_EQ(status.code, 2);
  EXPECT_TRUE(text_of(status.error_buf).starts_with("Failed to convert arg 'failure':"));
  EXPECT_FALSE(capture.sink->first_buffer_seen());
  EXPECT_FALSE(capture.sink->ended());

  // A failure that lifts is forwarded unchanged.
  CoreCallStatus failed{};
  velunor_ffi_fn_method_capturesink_failed(velunor_ffi_fn_clone_capturesink(capture.handle, &failed),
                                           shell_buffer(tag(3)), &failed);
  EXPECT_EQ(outcome(failed), "0");
  EXPECT_EQ(first_event(capture.events),
            AudioCaptureEvent{AudioCaptureEvent::Failed{{AudioCaptureFailure::Overflow{}}}});
  release(capture);
}

TEST_F(CapturedBuffers, APresentationTimeThatIsNoTimeCountsAsUnknownAndTheBufferIsKept) {
  struct Row {
    double presented;
    std::optional<audio::Duration> offset;  // from the start at 1 s
  };
  const std::vector<Row> rows{
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
      {-1.0, std::nullopt},
      {1e300, std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
      {1.25, audio::Duration::from_millis(250)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.presented);
    auto capture = start();
    auto buffer = filled(160);
    buffer.presented = row.presented;
    EXPECT_EQ(outcome(deliver(capture.handle, buffer)), "0");
    EXPECT_TRUE(capture.sink->first_buffer_seen());
    EXPECT_FALSE(capture.sink->ended());
    const auto started = first_event(capture.events);
    ASSERT_TRUE(std::holds_alternative<AudioCaptureEvent::Started>(started.value));
    EXPECT_EQ(std::get<AudioCaptureEvent::Started>(started.value).report.first_sample_offset, row.offset);
    release(capture);
  }
}

TEST_F(AudioBridges, TheMicrophoneBridgePassesIdsAndFailuresThroughAndADrainOnlyWhenGiven) {
  MicBridge bridge(shell_port<gen::MicCapture>(mic_handle));
  EXPECT_TRUE(bridge.prepare(MicrophoneInputId{"usb"}));
  microphone_.prepare_answer = testing::bytes({{1}, tag(1), tag(6), testing::i64(-50)});
  using audio::microphone::MicrophoneInputFailure;
  const AudioCaptureFailure failed{AudioCaptureFailure::Input{{MicrophoneInputFailure::CaptureFailed{-50}}}};
  EXPECT_EQ(bridge.prepare(MicrophoneInputId{"usb"}), std::unexpected(failed));
  EXPECT_TRUE(bridge.is_prepared(MicrophoneInputId{"usb"}));

  bridge.close(std::nullopt);
  EXPECT_FALSE(microphone_.drain);
  bridge.close(audio::capture::CaptureDrain(nullptr));
  ASSERT_TRUE(microphone_.drain);
  EXPECT_EQ(*microphone_.drain % 2, 0u) << "a core object";
  CoreCallStatus status{};
  velunor_ffi_fn_free_capturedrain(*microphone_.drain, &status);
  EXPECT_EQ(microphone_.calls,
            (std::vector<std::string>{"prepare usb", "prepare usb", "is_prepared usb", "close none", "close drain"}));
}

TEST_F(AudioBridges, TheClockGivesTheShellsSecondsAndStopsOnAReadingThatIsNoTime) {
  ClockBridge clock(shell_port<gen::CaptureClock>(clock_handle));
  shell_now = 12.5;
  EXPECT_EQ(clock.now(), (audio::Duration{12, 500'000'000}));
  shell_now = std::numeric_limits<double>::quiet_NaN();
  EXPECT_DEATH(clock.now(), "CaptureClock.now answered nan seconds");
  shell_now = -1.0;
  EXPECT_DEATH(clock.now(), "CaptureClock.now answered");
}

// The permission prompt's answer, through a coroutine on the test's context.
class PermissionRequest {
 public:
  PermissionRequest(asio::io_context& context, PermissionBridge& bridge)
      : answer_(std::make_shared<std::optional<audio::microphone::MicrophoneAuthorization>>()) {
    asio::co_spawn(
        context, bridge.request(),
        [out = answer_](std::exception_ptr, audio::microphone::MicrophoneAuthorization status) { *out = status; });
    settle(context);
  }
  static void settle(asio::io_context& context) {
    context.restart();
    context.poll();
  }
  std::optional<audio::microphone::MicrophoneAuthorization> answer() const { return *answer_; }

 private:
  std::shared_ptr<std::optional<audio::microphone::MicrophoneAuthorization>> answer_;
};

TEST_F(AudioBridges, APermissionRequestGivesTheReplysAnswerOrTheStatusWhenItIsReleasedUnanswered) {
  using audio::microphone::MicrophoneAuthorization;
  PermissionBridge bridge(shell_port<gen::MicrophonePermission>(permission_handle));
  asio::io_context context;
  shell_status = MicrophoneAuthorization::Restricted;
  EXPECT_EQ(bridge.status(), MicrophoneAuthorization::Restricted);

  PermissionRequest answered(context, bridge);
  ASSERT_EQ(permission_replies.size(), 1u);
  const auto reply = permission_replies.back();
  CoreCallStatus status{};
  EXPECT_EQ(velunor_ffi_fn_method_microphonerequestreply_is_cancelled(
                velunor_ffi_fn_clone_microphonerequestreply(reply, &status), &status),
            0);
  CoreCallStatus refused{};
  velunor_ffi_fn_method_microphonerequestreply_finish(velunor_ffi_fn_clone_microphonerequestreply(reply, &status),
                                                      shell_buffer(tag(5)), &refused);
  ASSERT_EQ(refused.code, 2);
  EXPECT_TRUE(text_of(refused.error_buf).starts_with("Failed to convert arg 'status':"));
  PermissionRequest::settle(context);
  EXPECT_EQ(answered.answer(), std::nullopt) << "the reply still waits";
  velunor_ffi_fn_method_microphonerequestreply_finish(velunor_ffi_fn_clone_microphonerequestreply(reply, &status),
                                                      shell_buffer(tag(2)), &status);
  velunor_ffi_fn_method_microphonerequestreply_finish(velunor_ffi_fn_clone_microphonerequestreply(reply, &status),
                                                      shell_buffer(tag(3)), &status);
  EXPECT_EQ(outcome(status), "0");
  velunor_ffi_fn_free_microphonerequestreply(reply, &status);
  PermissionRequest::settle(context);
  EXPECT_EQ(answered.answer(), MicrophoneAuthorization::Authorized) << "the first answer";

  PermissionRequest released(context, bridge);
  shell_status = MicrophoneAuthorization::Denied;
  velunor_ffi_fn_free_microphonerequestreply(permission_replies.back(), &status);
  PermissionRequest::settle(context);
  EXPECT_EQ(released.answer(), MicrophoneAuthorization::Denied) << "the status when the reply went";
}

// An input as the shell writes it into the list.
Bytes input(const std::string& id, const std::string& name) {
  return testing::bytes({tag(static_cast<std::int32_t>(id.size())),
                         text_bytes(id),
                         tag(static_cast<std::int32_t>(name.size())),
                         text_bytes(name),
                         {0}});
}
Bytes inputs_list(const std::vector<Bytes>& listed, const std::optional<std::string>& system_default) {
  auto out = tag(static_cast<std::int32_t>(listed.size()));
  for (const auto& one : listed) out.insert(out.end(), one.begin(), one.end());
  if (!system_default) {
    out.push_back(0);
    return out;
  }
  out.push_back(1);
  const auto id = testing::bytes({tag(static_cast<std::int32_t>(system_default->size())), text_bytes(*system_default)});
  out.insert(out.end(), id.begin(), id.end());
  return out;
}

TEST_F(AudioBridges, InputsWhoseIdsAreNoUsableIdsAreLeftOutAndSoIsSuchADefault) {
  InputsBridge bridge(shell_port<gen::MicrophoneInputs>(inputs_handle));
  const std::string long_id(513, 'a');
  const std::string longest(512, 'b');
  const std::vector<Bytes> listed{input("", "Empty"),           input(long_id, "Long"),    input("usb\n", "Line feed"),
                                  input("usb\u200b", "Format"), input(longest, "Longest"), input("usb", "USB\n")};
  struct Row {
    std::optional<std::string> system_default;
    std::optional<std::string> kept_default;
  };
  const std::vector<Row> rows{{"usb\n", std::nullopt}, {long_id, std::nullopt}, {"", std::nullopt}, {"usb", "usb"}};
  for (const auto& row : rows) {
    inputs_.available = inputs_list(listed, row.system_default);
    const auto list = bridge.available();
    std::vector<std::string> ids;
    for (const auto& kept : list.inputs()) ids.push_back(kept.id.value + " " + kept.name);
    EXPECT_EQ(ids, (std::vector<std::string>{longest + " Longest", "usb USB\n"}));
    EXPECT_EQ(list.system_default().has_value(), row.kept_default.has_value());
    if (row.kept_default) {
      EXPECT_EQ(list.system_default()->value, *row.kept_default);
    }
  }
}

// Counts what the pipeline's listener publishes.
struct CountingSender final : audio::WatchSender<std::uint64_t> {
  void send(std::uint64_t value) override { sent.push_back(value); }
  void send_quietly(std::uint64_t value) override { sent.push_back(value); }
  std::vector<std::uint64_t> sent;
};

TEST_F(AudioBridges, TheShellsChangesReachThePipelinesListenerUntilItLetsGo) {
  InputsBridge bridge(shell_port<gen::MicrophoneInputs>(inputs_handle));
  auto sender = std::make_shared<CountingSender>();
  auto listener = std::make_shared<audio::microphone::InputsListener>(sender);
  bridge.start(listener);
  ASSERT_EQ(inputs_.listeners.size(), 1u);
  const auto handle = inputs_.listeners.back();
  for (int i = 0; i < 2; ++i) {
    CoreCallStatus status{};
    velunor_ffi_fn_method_inputslistener_changed(velunor_ffi_fn_clone_inputslistener(handle, &status), &status);
    EXPECT_EQ(outcome(status), "0");
  }
  EXPECT_EQ(sender->sent, (std::vector<std::uint64_t>{1, 2}));
  bridge.stop();
  EXPECT_EQ(inputs_.stops, 1);
  EXPECT_EQ(listener.use_count(), 2) << "the shell still holds its object";
  CoreCallStatus status{};
  velunor_ffi_fn_free_inputslistener(handle, &status);
  EXPECT_EQ(listener.use_count(), 1);
}

TEST(AudioBridgeDebugForms, NameOnlyTheBridge) {
  auto [sender, receiver] = async::oneshot::channel<MicrophoneRequestReply::Value>();
  MicrophoneRequestReply reply(std::move(sender));
  std::ostringstream out;
  out << MicBridge(nullptr).debug_form() << ' ' << ClockBridge(nullptr).debug_form() << ' '
      << PermissionBridge(nullptr).debug_form() << ' ' << InputsBridge(nullptr).debug_form() << ' ' << reply;
  reply.finish(audio::microphone::MicrophoneAuthorization::Denied);
  out << ' ' << reply;
  EXPECT_EQ(out.str(),
            "MicBridge ClockBridge PermissionBridge InputsBridge MicrophoneRequestReply { answered: false } "
            "MicrophoneRequestReply { answered: true }");
}

}  // namespace
}  // namespace velunor::ffi::ports
