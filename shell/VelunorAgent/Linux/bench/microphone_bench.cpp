// The microphone's capture over the sound server beside a plain blocking
// reader of the client library (pa_simple) on the same source: the time
// from the start to the first samples, and the CPU that one second of
// capture costs the process. The source is the session's silent one, which
// the server clocks itself, so the data comes without any writer's timing.
#include <benchmark/benchmark.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "VelunorAgent/Capture/record_capture_backend.hpp"
#include "VelunorAgent/Linux/common/Microphone/pulse_recorder.hpp"
#include "VelunorAgent/Linux/common/Microphone/pulse_server.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "bench_desktop.hpp"

namespace VelunorAgent::Linux::bench {
namespace {

using Session = VelunorPlatform::Linux::testing::DesktopSession;
using Clock = std::chrono::steady_clock;

// A failure limit for a capture's wait, never a pause.
constexpr std::chrono::seconds captureLimit{10};

const MicrophoneInputID& source() {
  static const auto id = *MicrophoneInputID::checked(Session::secondSource);
  return id;
}

// Counts what the capture hands over, on the connection's thread, and wakes
// the benchmark once the frames it waits for have come.
class CountingSink final : public AudioCaptureSink {
 public:
  explicit CountingSink(std::int64_t frames) : wanted_(frames) {}

  void captured(const NativePCMBuffer& buffer, std::optional<std::chrono::nanoseconds>) override {
    benchmark::DoNotOptimize(buffer.buffers()[0].data());
    std::lock_guard hold(lock_);
    format_ = buffer.format();
    frames_ += buffer.frames();
    if (frames_ >= wanted_) changed_.notify_all();
  }
  void running() override {}
  void failed(const AudioCaptureFailure&) override {
    std::lock_guard hold(lock_);
    failed_ = true;
    changed_.notify_all();
  }

  // False when the capture failed or the limit passed first.
  bool wait() {
    std::unique_lock hold(lock_);
    return changed_.wait_for(hold, captureLimit, [&] { return failed_ || frames_ >= wanted_; }) && !failed_;
  }
  NativePCMFormat format() {
    std::lock_guard hold(lock_);
    return format_;
  }

 private:
  const std::int64_t wanted_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::int64_t frames_ = 0;
  bool failed_ = false;
  NativePCMFormat format_;
};

// The source's own format, as the capture reports it; the peer asks the
// server for the same, so that neither converts more than the other.
const NativePCMFormat& sourceFormat() {
  static const NativePCMFormat format = [] {
    VelunorPlatform::MainQueue queue;
    PulseServer server(queue);
    RecordCaptureBackend backend(queue, server.recorder());
    auto sink = std::make_shared<CountingSink>(1);
    if (!backend.open(source(), sink) || !sink->wait()) return NativePCMFormat{};
    backend.close();
    return sink->format();
  }();
  return format;
}

// The format in a benchmark's label.
std::string formatLabel() {
  const auto& format = sourceFormat();
  return std::to_string(format.sampleRate) + " Hz, " + std::to_string(format.channels) + " ch";
}

std::optional<std::string> peerError(int code) { return std::string("pa_simple: ") + pa_strerror(code); }

// The peer: a blocking record stream in the same format with the same 10 ms
// fragments. Reads `frames` frames; the error, if any.
std::optional<std::string> readWithSimple(std::int64_t frames) {
  const auto& format = sourceFormat();
  const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(format.sampleRate),
                            static_cast<std::uint8_t>(format.channels)};
  const auto frameBytes = static_cast<std::uint32_t>(pa_frame_size(&spec));
  pa_buffer_attr attributes{};
  attributes.maxlength = static_cast<std::uint32_t>(-1);
  attributes.fragsize =
      static_cast<std::uint32_t>(format.sampleRate * PulseRecorder::bufferMilliseconds / 1000) * frameBytes;
  int error = 0;
  const std::string device(Session::secondSource);
  pa_simple* stream = pa_simple_new(nullptr, "velunor-bench", PA_STREAM_RECORD, device.c_str(), "peer", &spec, nullptr,
                                    &attributes, &error);
  if (stream == nullptr) return peerError(error);
  std::vector<std::byte> bytes(attributes.fragsize);
  std::int64_t left = frames;
  std::optional<std::string> failure;
  while (left > 0) {
    const auto now = std::min<std::int64_t>(left, attributes.fragsize / frameBytes);
    if (pa_simple_read(stream, bytes.data(), static_cast<std::size_t>(now) * frameBytes, &error) < 0) {
      failure = peerError(error);
      break;
    }
    benchmark::DoNotOptimize(bytes.data());
    left -= now;
  }
  pa_simple_free(stream);
  return failure;
}

// From the call that starts the capture to its first frame, on a server
// connection made before (warm) or made by this start (cold, as the peer's
// every start is).
void StartToFirstBuffer(benchmark::State& state, bool cold) {
  VelunorPlatform::MainQueue queue;
  std::optional<PulseServer> warm;
  if (!cold) warm.emplace(queue);
  for (auto _ : state) {
    std::optional<PulseServer> fresh;
    PulseServer& server = cold ? fresh.emplace(queue) : *warm;
    RecordCaptureBackend backend(queue, server.recorder());
    auto sink = std::make_shared<CountingSink>(1);
    const auto start = Clock::now();
    if (!backend.open(source(), sink) || !sink->wait()) {
      state.SkipWithError("the capture did not start");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    backend.close();
  }
}
BENCHMARK_CAPTURE(StartToFirstBuffer, RecordCaptureBackendWarm, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StartToFirstBuffer, RecordCaptureBackendCold, true)->UseManualTime()->Unit(benchmark::kMillisecond);

void SimpleStartToFirstFrame(benchmark::State& state) {
  if (sourceFormat().sampleRate == 0) {
    state.SkipWithError("the source's format is unknown");
    return;
  }
  for (auto _ : state) {
    const auto start = Clock::now();
    if (const auto failure = readWithSimple(1)) {
      state.SkipWithError(failure->c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}
BENCHMARK(SimpleStartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// One second of the source's audio per iteration, start and end included:
// the CPU column is the whole process's CPU for a second of capture.
void CaptureOneSecond(benchmark::State& state) {
  VelunorPlatform::MainQueue queue;
  PulseServer server(queue);
  const auto rate = sourceFormat().sampleRate;
  if (rate == 0) {
    state.SkipWithError("the source's format is unknown");
    return;
  }
  for (auto _ : state) {
    RecordCaptureBackend backend(queue, server.recorder());
    auto sink = std::make_shared<CountingSink>(rate);
    if (!backend.open(source(), sink) || !sink->wait()) {
      state.SkipWithError("the capture did not run");
      return;
    }
    backend.close();
  }
  state.SetLabel(formatLabel());
}
BENCHMARK(CaptureOneSecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void SimpleCaptureOneSecond(benchmark::State& state) {
  const auto rate = sourceFormat().sampleRate;
  if (rate == 0) {
    state.SkipWithError("the source's format is unknown");
    return;
  }
  for (auto _ : state) {
    if (const auto failure = readWithSimple(rate)) {
      state.SkipWithError(failure->c_str());
      return;
    }
  }
  state.SetLabel(formatLabel());
}
BENCHMARK(SimpleCaptureOneSecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace VelunorAgent::Linux::bench
