// One input cycle of the dictation's capture: 10 ms of stereo 48 kHz audio
// through the render path to the capture sink, beside a plain copy of the
// same samples.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "VelunorAgent/Capture/auhal_input.hpp"
#include "VelunorPlatform/Simulated/audio_system.hpp"
#include "VelunorPlatform/Simulated/manual_host_clock.hpp"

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

void RenderCycle(benchmark::State& state) {
  Platform::MainQueue queue(1);
  Platform::Simulated::ManualHostClock clock;
  Platform::Simulated::AudioSystem audio(queue, clock);
  auto& device = audio.addDevice({"bench-uid", "Bench", Platform::Simulated::AudioTransport::usb, 48000, channels});
  device.play(noise());
  auto input = AUHALInput::make(audio.hardware(), *MicrophoneInputID::checked("bench-uid"));
  if (!input) {
    state.SkipWithError("no input");
    return;
  }
  (*input)->attach(std::make_shared<DroppingSink>());
  Platform::AudioTimeStamp stamp;
  stamp.hostTime = clock.hostNanoseconds();
  stamp.flags = Platform::audioTimeStampHostTimeValid;
  for (auto _ : state) {
    std::uint32_t flags = 0;
    benchmark::DoNotOptimize((*input)->render(&flags, &stamp, 1, frames));
  }
  (*input)->dispose();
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
