// One second of captured audio conditioned into 16000 Hz mono 16-bit chunks:
// ours, and the same road with two established resamplers in its middle
// (the same mix to mono, the same 16-bit conversion and chunking).
// "x_realtime" is seconds of audio conditioned per second of one core.
#include <benchmark/benchmark.h>
#include <samplerate.h>
#include <speex/speex_resampler.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "velunor/audio/framing/block_framer.hpp"
#include "velunor/audio/framing/chunk_batcher.hpp"
#include "velunor/audio/pcm/format.hpp"
#include "velunor/audio/pcm/normalizer.hpp"
#include "velunor/audio/pcm/resampler.hpp"
#include "velunor/audio/capture/pipeline.hpp"

namespace {

using velunor::audio::capture::AudioCapturePipeline;
using velunor::audio::pcm::PcmBuffer;
using velunor::audio::pcm::PcmFormat;

// One second of speech-like audio (two tones and noise) in 10 ms buffers.
std::vector<PcmBuffer> one_second(std::uint32_t rate, std::uint32_t channels) {
  std::mt19937 random(1);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  const std::uint32_t frames = rate / 100;
  const PcmFormat format = *PcmFormat::create(channels, false, rate);
  std::vector<PcmBuffer> buffers;
  for (std::uint32_t b = 0; b < 100; ++b) {
    std::vector<float> samples(std::size_t{frames} * channels);
    for (std::uint32_t j = 0; j < frames; ++j) {
      const double t = static_cast<double>(b * frames + j) / rate;
      const auto tone = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 220 * t) +
                                           0.1 * std::sin(2 * std::numbers::pi * 3100 * t));
      for (std::uint32_t c = 0; c < channels; ++c) {
        samples[j * channels + c] = tone + noise(random);
      }
    }
    buffers.push_back(*PcmBuffer::create(format, frames, std::move(samples)));
  }
  return buffers;
}

void report(benchmark::State& state) {
  state.counters["x_realtime"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

// Steady conditioning: one long capture, one second per iteration.
void Velunor(benchmark::State& state, std::uint32_t rate, std::uint32_t channels) {
  const std::vector<PcmBuffer> buffers = one_second(rate, channels);
  AudioCapturePipeline pipeline(std::numeric_limits<std::uint64_t>::max());
  for (auto _ : state) {
    for (const PcmBuffer& buffer : buffers) {
      auto chunks = pipeline.consume(buffer);
      benchmark::DoNotOptimize(chunks);
    }
  }
  report(state);
}

// A whole one-second capture: its start (the resampler of a rate met
// before), conditioning and finish.
void VelunorWholeCapture(benchmark::State& state, std::uint32_t rate, std::uint32_t channels) {
  const std::vector<PcmBuffer> buffers = one_second(rate, channels);
  for (auto _ : state) {
    AudioCapturePipeline pipeline;
    for (const PcmBuffer& buffer : buffers) {
      auto chunks = pipeline.consume(buffer);
      benchmark::DoNotOptimize(chunks);
    }
    auto last = pipeline.finish();
    benchmark::DoNotOptimize(last);
  }
  report(state);
}

// The start of a capture: a new pipeline and its first 10 ms buffer, which
// brings in the resampler of the buffer's rate. Every start after the
// process's first at that rate.
void CaptureStart(benchmark::State& state, std::uint32_t rate, std::uint32_t channels) {
  const std::vector<PcmBuffer> buffers = one_second(rate, channels);
  for (auto _ : state) {
    AudioCapturePipeline pipeline;
    auto chunks = pipeline.consume(buffers.front());
    benchmark::DoNotOptimize(chunks);
  }
}

// The first start of a capture at a rate: the same, with the rate's filter
// designed then. Between starts (untimed) resamplers of sixteen other rates,
// each cheap to design, push the rate's filter out of those the process keeps.
void FirstCaptureStart(benchmark::State& state, std::uint32_t rate, std::uint32_t channels) {
  const std::vector<PcmBuffer> buffers = one_second(rate, channels);
  static constexpr std::uint32_t others[] = {8000,  16000, 24000,  32000,  40000,  48000,  56000,  64000,
                                             80000, 96000, 112000, 128000, 144000, 160000, 176000, 192000};
  for (auto _ : state) {
    state.PauseTiming();
    for (const std::uint32_t other : others) {
      const velunor::audio::pcm::PcmResampler evicting(other);
      benchmark::DoNotOptimize(evicting);
    }
    state.ResumeTiming();
    AudioCapturePipeline pipeline;
    auto chunks = pipeline.consume(buffers.front());
    benchmark::DoNotOptimize(chunks);
  }
}

// A new resampler of a rate met before: the filter designed for the first
// one is taken again.
void FilterDesign(benchmark::State& state, std::uint32_t rate) {
  for (auto _ : state) {
    velunor::audio::pcm::PcmResampler resampler(rate);
    benchmark::DoNotOptimize(resampler);
  }
}

// The road around a peer resampler: mono mix in, 16-bit chunks out.
class PeerRoad {
 public:
  template <class Resample>
  void condition(const PcmBuffer& buffer, Resample&& resample) {
    const auto samples = buffer.samples();
    const std::uint32_t channels = buffer.format().channels();
    mono_.resize(buffer.frames());
    for (std::size_t j = 0; j < mono_.size(); ++j) {
      float sum = 0.0f;
      for (std::uint32_t c = 0; c < channels; ++c) {
        sum += samples[j * channels + c];
      }
      mono_[j] = sum / static_cast<float>(channels);
    }
    out_.resize(mono_.size());  // never more outputs than inputs: rates ≥ 16000
    const std::size_t produced = resample(mono_, out_);
    for (std::size_t i = 0; i < produced; ++i) {
      if (auto block = framer_.push(velunor::audio::pcm::to_pcm16(out_[i]))) {
        if (auto chunk = batcher_.add(std::move(*block))) {
          benchmark::DoNotOptimize(chunk);
        }
      }
    }
  }

 private:
  std::vector<float> mono_;
  std::vector<float> out_;
  velunor::audio::framing::AudioBlockFramer framer_;
  velunor::audio::framing::AudioChunkBatcher batcher_;
};

void Speexdsp(benchmark::State& state, std::uint32_t rate, std::uint32_t channels) {
  const std::vector<PcmBuffer> buffers = one_second(rate, channels);
  int error = 0;
  SpeexResamplerState* resampler = speex_resampler_init(1, rate, 16000, 5, &error);
  PeerRoad road;
  for (auto _ : state) {
    for (const PcmBuffer& buffer : buffers) {
      road.condition(buffer, [&](const std::vector<float>& in, std::vector<float>& out) {
        spx_uint32_t in_length = static_cast<spx_uint32_t>(in.size());
        spx_uint32_t out_length = static_cast<spx_uint32_t>(out.size());
        speex_resampler_process_float(resampler, 0, in.data(), &in_length, out.data(), &out_length);
        return std::size_t{out_length};
      });
    }
  }
  speex_resampler_destroy(resampler);
  report(state);
}

void Libsamplerate(benchmark::State& state, std::uint32_t rate, std::uint32_t channels) {
  const std::vector<PcmBuffer> buffers = one_second(rate, channels);
  int error = 0;
  SRC_STATE* resampler = src_new(SRC_SINC_FASTEST, 1, &error);
  PeerRoad road;
  for (auto _ : state) {
    for (const PcmBuffer& buffer : buffers) {
      road.condition(buffer, [&](const std::vector<float>& in, std::vector<float>& out) {
        SRC_DATA data{};
        data.data_in = in.data();
        data.data_out = out.data();
        data.input_frames = static_cast<long>(in.size());
        data.output_frames = static_cast<long>(out.size());
        data.src_ratio = 16000.0 / rate;
        src_process(resampler, &data);
        return static_cast<std::size_t>(data.output_frames_gen);
      });
    }
  }
  src_delete(resampler);
  report(state);
}

BENCHMARK_CAPTURE(Velunor, 48kHzStereo, 48000, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Speexdsp, 48kHzStereo_Quality5, 48000, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Libsamplerate, 48kHzStereo_SincFastest, 48000, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Velunor, 44_1kHzMono, 44100, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Speexdsp, 44_1kHzMono_Quality5, 44100, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Libsamplerate, 44_1kHzMono_SincFastest, 44100, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(VelunorWholeCapture, 48kHzStereo, 48000, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(VelunorWholeCapture, 44_1kHzMono, 44100, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CaptureStart, 48kHzStereo, 48000, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CaptureStart, 44_1kHzMono, 44100, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FirstCaptureStart, 44_1kHzMono, 44100, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FilterDesign, 48kHz, 48000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FilterDesign, 44_1kHz, 44100)->Unit(benchmark::kMicrosecond);

}  // namespace
