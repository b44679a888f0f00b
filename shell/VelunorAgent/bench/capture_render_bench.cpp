// One stretch of the dictation's capture: 10 ms of stereo 48 kHz audio from
// the record stream's sink to the capture sink, beside a plain copy of the
// same samples.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "VelunorAgent/Capture/record_capture_backend.hpp"

namespace {

namespace Platform = VelunorPlatform;
using namespace VelunorAgent;

constexpr std::uint32_t frames = 480;
constexpr std::uint32_t channels = 2;

std::vector<float> noise() {
  std::mt19937 generator(7);
  std::uniform_real_distribution<float> sample(-1, 1);
  std::vector<float> samples(static_cast<std::size_t>(frames) * channels);
  for (auto& value : samples) value = sample(generator);
  return samples;
}

// The core's sink, dropping what it is given.
class DroppingSink final : public AudioCaptureSink {
 public:
  void captured(const NativePCMBuffer& buffer, std::optional<std::chrono::nanoseconds>) override {
    benchmark::DoNotOptimize(buffer.buffers().data());
  }
  void running() override {}
  void failed(const AudioCaptureFailure&) override {}
};

// A sound server that starts every stream at once and keeps its sink, for
// the benchmark to hand stretches to.
class HeldRecorder final : public Platform::SoundRecorder {
 public:
  class Stream final : public Platform::RecordStream {
   public:
    void stop() override {}
  };
  std::expected<std::unique_ptr<Platform::RecordStream>, Platform::RecordEnding> record(
      const std::string&, std::shared_ptr<Platform::RecordSink> sink) override {
    sink->started({48000, channels});
    sink_ = std::move(sink);
    return std::make_unique<Stream>();
  }
  std::chrono::nanoseconds now() const override { return {}; }
  std::shared_ptr<Platform::RecordSink> sink_;
};

void RenderCycle(benchmark::State& state) {
  Platform::MainQueue queue(1);
  HeldRecorder recorder;
  RecordCaptureBackend backend(queue, recorder);
  if (!backend.open(*MicrophoneInputID::checked("bench-uid"), std::make_shared<DroppingSink>()) || !recorder.sink_) {
    state.SkipWithError("no capture");
    return;
  }
  const auto samples = noise();
  const Platform::RecordedFrames stretch{frames, samples, std::chrono::nanoseconds(5'000'000'000)};
  for (auto _ : state) recorder.sink_->frames(stretch);
  backend.close();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * frames * channels * 4);
}
BENCHMARK(RenderCycle);

void PlainCopy(benchmark::State& state) {
  const auto samples = noise();
  for (auto _ : state) {
    std::string bytes(samples.size() * sizeof(float), '\0');
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * frames * channels * 4);
}
BENCHMARK(PlainCopy);

}  // namespace
