// One 10 ms buffer of 48 kHz stereo handed to the core through the capture
// sink's exported entry, as the shell's audio thread does, beside a plain
// copy of the same bytes: the entry's cost over the one copy it must make.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <variant>
#include <vector>

#include "velunor/async/core_runtime.hpp"
#include "velunor/audio/capture/controller.hpp"
#include "velunor/audio/capture/queue.hpp"
#include "velunor/audio/testing/fake_microphone.hpp"
#include "velunor/ffi/generated/audio_ports_converters.hpp"
#include "velunor/ffi/generated/velunor_core.h"
#include "velunor/ffi/ports/capture_sink.hpp"

namespace {

namespace audio = velunor::audio;
using velunor::ffi::Converter;

constexpr std::uint32_t frames = 480;
constexpr std::uint32_t channels = 2;

// The samples as the shell serialises them: their count, then each float's
// bits, most significant byte first.
std::vector<std::uint8_t> serialised_samples() {
  const std::uint32_t count = frames * channels;
  std::vector<std::uint8_t> bytes;
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(count >> shift));
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(i % 96) / 192.0f - 0.25f);
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
  }
  return bytes;
}

// A capture run of the landed controller, its sink as the shell holds it.
struct Capture {
  std::shared_ptr<velunor::async::CoreRuntime> runtime = *velunor::async::CoreRuntime::with_workers(1, "bench");
  std::shared_ptr<audio::testing::FakeMicrophone> microphone = std::make_shared<audio::testing::FakeMicrophone>();
  std::shared_ptr<audio::capture::CaptureController> controller =
      audio::capture::CaptureController::create(runtime->handle(), {},
                                                {std::make_shared<audio::testing::FakePermission>(), microphone,
                                                 std::make_shared<audio::testing::FakeCaptureClock>()});
  std::shared_ptr<audio::capture::UnsentAudioQueue> queue;
  std::optional<audio::capture::CaptureEvents> events;
  std::uint64_t sink = 0;

  void restart() {
    CoreCallStatus status{};
    if (sink != 0) velunor_ffi_fn_free_capturesink(sink, &status);
    events.reset();
    queue = audio::capture::UnsentAudioQueue::create();
    auto started = controller->start(audio::microphone::MicrophoneInputId{"built-in"}, queue, nullptr);
    events.emplace(std::move(*started));
    sink = Converter<std::shared_ptr<velunor::ffi::ports::CaptureSink>>::lower(
        std::make_shared<velunor::ffi::ports::CaptureSink>(microphone->sink()));
  }
  // Takes what waits, as the uplink's pump would.
  void drain() {
    for (;;) {
      auto taken = queue->take();
      auto* chunk = std::get_if<audio::framing::AudioChunk>(&taken);
      if (!chunk) return;
      queue->handed_over(chunk->sequence, chunk->bytes.size());
    }
  }
  ~Capture() {
    CoreCallStatus status{};
    velunor_ffi_fn_free_capturesink(sink, &status);
    runtime->shutdown_and_join();
  }
};

void CapturedThroughTheEntry(benchmark::State& state) {
  Capture capture;
  capture.restart();
  const auto bytes = serialised_samples();
  const std::uint8_t absent = 0;
  std::uint64_t handed = 0;
  for (auto _ : state) {
    CoreCallStatus status{};
    const auto samples =
        velunor_ffi_buffer_from_bytes(ForeignBytes{static_cast<std::int32_t>(bytes.size()), bytes.data()}, &status);
    const auto presented = velunor_ffi_buffer_from_bytes(ForeignBytes{1, &absent}, &status);
    velunor_ffi_fn_method_capturesink_captured(velunor_ffi_fn_clone_capturesink(capture.sink, &status), samples, frames,
                                               48000.0, channels, 0, presented, &status);
    // Every half second of audio the pump takes the chunks; every 200 s a
    // new run begins, within the longest a dictation may last.
    if (++handed % 50 == 0) {
      state.PauseTiming();
      capture.drain();
      if (handed % 20000 == 0) capture.restart();
      state.ResumeTiming();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * frames * channels * 4);
}
BENCHMARK(CapturedThroughTheEntry);

void PlainCopyOfTheSameBytes(benchmark::State& state) {
  const auto bytes = serialised_samples();
  std::vector<float> samples(frames * channels);
  for (auto _ : state) {
    std::memcpy(samples.data(), bytes.data() + 4, samples.size() * 4);
    benchmark::DoNotOptimize(samples.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * frames * channels * 4);
}
BENCHMARK(PlainCopyOfTheSameBytes);

}  // namespace
