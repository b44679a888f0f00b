// From the hold key's release to the verified write, for a 3 s utterance,
// in one run:
// - RealRoad: the whole road on a desktop session of its own, as the run
//   command takes it (velunor-service recognising with PocketSphinx,
//   velunor on the X11 backends, right Alt released through XTest, the
//   text written into velunor-test-editor's text view by the accessibility
//   write and read back), once set up, several dictations;
// - SimulatedRoad: the same road on the simulated desktop (the whole
//   application in this process, its field and keys simulated, a scripted
//   peer that answers at once in place of the service);
// - RecognitionFinalPass: the part of the real road spent in recognition's
//   final pass, on the same utterance, through the service's own pool of
//   recognisers: from the last audio frame handed over to the final words.
// Each reports its median over the dictations (p50_ms) with the lowest and
// the highest.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

#include "VelunorApp/LinuxRun/dictation_run.hpp"
#include "VelunorApp/LinuxRun/microphone_feed.hpp"
#include "VelunorApp/harness/whole_app.hpp"
#include "VelunorPlatform/Linux/testing/desktop_session.hpp"
#include "velunor/service/live/decoder_pool.hpp"
#include "velunor/service/live/recogniser.hpp"

namespace {

using Milliseconds = std::chrono::duration<double, std::milli>;

// The spoken sentence of 3.1 s, made at build time by the service's voice.
const std::filesystem::path kSpeech = std::filesystem::path(VELUNOR_SPEECH_DIR) / "1.wav";
constexpr std::string_view kSaid = "the quick brown fox jumps over the lazy dog";
constexpr std::string_view kPlanned = "The quick brown fox jumps over the lazy dog.";
constexpr int kDictations = 7;

// The median and the extremes of the dictations' times, as counters; the
// median.
double report(benchmark::State& state, std::vector<double> milliseconds) {
  if (milliseconds.empty()) return 0;
  std::ranges::sort(milliseconds);
  const double median = milliseconds[milliseconds.size() / 2];
  state.counters["p50_ms"] = median;
  state.counters["min_ms"] = milliseconds.front();
  state.counters["max_ms"] = milliseconds.back();
  state.counters["dictations"] = static_cast<double>(milliseconds.size());
  return median;
}

void RealRoad(benchmark::State& state) {
  for (auto _ : state) {
    auto session = VelunorPlatform::Linux::testing::DesktopSession::start();
    if (!session) {
      state.SkipWithError(("the desktop session did not start: " + session.error()).c_str());
      return;
    }
    const auto folder = std::filesystem::temp_directory_path() / ("velunor-road-bench-" + std::to_string(::getpid()));
    auto setup = VelunorApp::LinuxRun::builtRun(
        **session, folder, std::vector<VelunorApp::LinuxRun::RunField>(kDictations, VelunorApp::LinuxRun::RunField::textView));
    setup.speech = kSpeech;
    setup.said = kSaid;
    std::string told;
    const auto run = VelunorApp::LinuxRun::runDictation(setup, [&](const std::string& line) { told += line + "\n"; });
    if (!run) {
      std::fprintf(stderr, "%s", told.c_str());
      state.SkipWithError(("the run failed: " + run.error()).c_str());
      return;
    }
    std::vector<double> times;
    for (const auto& dictation : run->dictations) {
      if (!dictation.verified || dictation.road != "the accessibility write") {
        std::fprintf(stderr, "%s", told.c_str());
        state.SkipWithError(("a dictation was not written directly and verified: " + dictation.road).c_str());
        return;
      }
      times.push_back(Milliseconds(dictation.releaseToWrite).count());
    }
    state.SetIterationTime(report(state, std::move(times)) / 1000.0);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
}
BENCHMARK(RealRoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void SimulatedRoad(benchmark::State& state) {
  const auto spoken = VelunorApp::LinuxRun::speechAt(kSpeech, 16000);
  std::vector<float> mono;
  for (const auto sample : spoken) mono.push_back(static_cast<float>(sample) / 32768.0F);
  const auto length = std::chrono::nanoseconds(std::chrono::seconds(1)) * static_cast<long>(mono.size()) / 16000;
  std::vector<double> times;
  for (auto _ : state) {
    using VelunorApp::harness::WholeApp;
    WholeApp app(VelunorApp::harness::Timing::real, mono, 16000);
    app.scriptDictation("the quick brown", kSaid, kPlanned);
    app.completeSetup();
    if (!app.signIn()) {
      state.SkipWithError("the account could not sign in");
      return;
    }
    app.launch();
    if (!app.setUp()) {
      state.SkipWithError("setup never armed the session");
      return;
    }
    app.microphone_.runInRealTime(true);
    app.pressFn();
    app.serveFor(length);
    app.releaseFn();
    const auto released = std::chrono::steady_clock::now();
    // The core reports the write's outcome once it has read the field back.
    const bool reported = app.serveUntil([&] { return app.actionReported(); });
    const auto verified = std::chrono::steady_clock::now() - released;
    const auto ended = app.await(WholeApp::is<VelunorCore::CoreEvent::attemptEnded>());
    app.microphone_.runInRealTime(false);
    if (!reported || !ended) {
      state.SkipWithError("the write was never verified");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(verified).count());
    times.push_back(Milliseconds(verified).count());
    app.end();
  }
  report(state, std::move(times));
}
BENCHMARK(SimulatedRoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kDictations);

// The service hands a live session's audio to its recogniser as it comes
// and decodes each frame before the next arrives; what is left at the end
// is the last frame and the final pass.
void RecognitionFinalPass(benchmark::State& state) {
  constexpr std::size_t kFrameSamples = 1600;
  const auto piece = VelunorApp::LinuxRun::speechAt(kSpeech, 16000);
  velunor::service::live::DecoderPool pool(velunor::service::live::pocketsphinx_recognisers({}), 1);
  std::vector<double> times;
  for (auto _ : state) {
    pool.wait_idle(std::chrono::seconds(60));
    auto acquired = pool.acquire();
    if (!acquired) {
      state.SkipWithError(("no recogniser: " + pool.last_failure()).c_str());
      return;
    }
    auto lease = std::move(*acquired);
    lease->run([](velunor::service::live::Recogniser& r) { r.begin(); });
    for (std::size_t at = 0; at + kFrameSamples < piece.size(); at += kFrameSamples) {
      std::promise<void> done;
      lease->run([&](velunor::service::live::Recogniser& r) {
        r.accept(std::span(piece).subspan(at, kFrameSamples));
        done.set_value();
      });
      done.get_future().wait();
    }
    const auto last = piece.size() - (piece.size() - 1) / kFrameSamples * kFrameSamples;
    std::promise<std::string> words;
    const auto began = std::chrono::steady_clock::now();
    lease->run([&](velunor::service::live::Recogniser& r) {
      r.accept(std::span(piece).last(last));
      words.set_value(r.finish());
    });
    benchmark::DoNotOptimize(words.get_future().get());
    const auto took = std::chrono::steady_clock::now() - began;
    state.SetIterationTime(std::chrono::duration<double>(took).count());
    times.push_back(Milliseconds(took).count());
  }
  report(state, std::move(times));
}
BENCHMARK(RecognitionFinalPass)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kDictations);

}  // namespace

BENCHMARK_MAIN();
