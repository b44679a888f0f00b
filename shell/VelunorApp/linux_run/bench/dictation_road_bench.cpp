// From the hold key's release to the verified write, for a 3 s utterance,
// in one run:
// - RealRoad: the whole road on a desktop session of its own, as the run
//   command takes it (velunor-service recognising with its default speech
//   model, openai/whisper-base.en, from the person's cache, where it is
//   fetched once; velunor on the X11 backends, right Alt
//   released through XTest, the text written into velunor-test-editor's
//   text view by the accessibility write and read back), once set up,
//   several dictations;
// - SimulatedRoad: the same road on the simulated desktop: the whole
//   application in this process, its field and keys simulated, against a
//   peer that does the service's own recognition and planning on the audio
//   the client streams (a pool of the service's speech model recognisers,
//   sized and threaded as the service sizes its own, told the spoken
//   commands, fed each frame as it comes, told of the end of the audio and
//   its final pass run, then the service's planning of the words), so that
//   what tells it from RealRoad is the desktop alone;
// - SimulatedRoadScriptedPeer: the simulated road against a scripted peer
//   that answers at once: the application's own share of the road, with no
//   recognition in it;
// - RecognitionFinalPass: the part of the real road spent in recognition's
//   final pass, on the same utterance, through a pool of the service's
//   recognisers as SimulatedRoad's: from the last audio frame handed over
//   to the final words.
// SimulatedRoad and RecognitionFinalPass say so and skip when the speech
// model is not in the person's cache: they never fetch it. Every road lets
// go of the key as long after the speech as the real road's person does.
// Each reports its median over the dictations (p50_ms) with the lowest and
// the highest. RealRoad ends when the editor's field holds the text; the
// simulated roads end when the application has read the field back and
// reported the write, so they hold the read-back and the report besides.
//
// The simulated road cannot reach a velunor-service of its own: its
// application signs in at the simulated authentication service and
// enrols through the scripted control calls, which the service's own
// sign-in and device proofs refuse. The peer therefore runs the service's
// recognition and planning code itself.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <thread>
#include <string>
#include <unistd.h>
#include <vector>

#include "VelunorApp/LinuxRun/dictation_run.hpp"
#include "VelunorApp/LinuxRun/microphone_feed.hpp"
#include "VelunorApp/harness/whole_app.hpp"
#include "VelunorPlatform/Linux/testing/desktop_session.hpp"
#include "velunor/client/testing/dictation_peer.hpp"
#include "velunor/service/live/decoder_pool.hpp"
#include "velunor/service/recognition/model_download.hpp"
#include "velunor/service/recognition/recogniser.hpp"
#include "velunor/service/recognition/whisper_recogniser.hpp"
#include "velunor/service/text/plan_text.hpp"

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
        **session, folder,
        std::vector<VelunorApp::LinuxRun::RunField>(kDictations, VelunorApp::LinuxRun::RunField::textView));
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

namespace live = velunor::service::live;
namespace recognition = velunor::service::recognition;
namespace text = velunor::service::text;
namespace peer = velunor::client::testing;

// The recognisers the real road's service makes: its default speech model,
// from the person's cache where the run's service finds it, on as many
// compute threads as the service gives it, in a pool of the service's size,
// the model loaded before the first dictation as the service loads it. The
// reason when the model is not there.
std::expected<std::unique_ptr<live::DecoderPool>, std::string> servicesRecognisers() {
  const auto person = VelunorApp::LinuxRun::personsCache();
  const auto cache = recognition::model_cache([&](const char* name) -> std::optional<std::string> {
    if (person && std::string_view(name) == "XDG_CACHE_HOME") return person->string();
    return std::nullopt;
  });
  const auto model = std::string(recognition::kDefaultWhisperModel);
  const auto folder = cache ? recognition::model_folder(*cache, model) : std::nullopt;
  if (!folder || !recognition::model_complete(*folder))
    return std::unexpected("the speech model " + model + " is not in " +
                           (folder ? folder->string() : std::string("the person's cache")) +
                           ": ./scripts/run fetches it there once");
  auto pool = std::make_unique<live::DecoderPool>(
      recognition::whisper_recognisers({.folder = *folder,
                                        .threads = recognition::compute_threads(recognition::usable_cores()),
                                        .whole_window = false}),
      live::default_decoder_count());
  pool->prepare();
  return pool;
}

// A frame of a live session's audio as the service hands it to the
// session's recogniser: on its worker, then a partial unless one was taken
// less than a partial interval ago.
void decodeFrame(live::DecoderPool::Lease& lease, std::vector<std::int16_t> samples,
                 const std::shared_ptr<std::chrono::steady_clock::time_point>& taken) {
  const auto count = samples.size();
  lease.run(
      [samples = std::move(samples), taken](recognition::Recogniser& r) {
        r.accept(samples);
        const auto now = std::chrono::steady_clock::now();
        if (*taken != std::chrono::steady_clock::time_point{} && now - *taken < recognition::kPartialInterval) return;
        if (!r.partial().empty()) *taken = now;
      },
      count);
}

// The words of an utterance as the service finishes it once its audio
// ended: the recogniser told at once, then its final pass; `heard` has the
// words, and whether they came written as text, on the worker.
void finishUtterance(live::DecoderPool::Lease& lease, std::function<void(std::string, bool)> heard) {
  lease.hurry();
  lease.run([heard = std::move(heard)](recognition::Recogniser& r) {
    auto words = r.finish();
    heard(std::move(words), r.formats_text());
  });
}

// What the service does with a live session's audio, done beside the
// scripted peer: the recogniser of the service's pool is told the spoken
// commands as the session starts, each frame the client sent goes to it as
// soon as the peer has read it, a partial is taken at most once a partial
// interval as the service takes one, and once the client's end of audio
// came the recogniser's final pass makes the words.
// The frames are handed over under the peer's lock, in the order the peer
// read them, by whichever comes first: the peer telling of a new message,
// or its step that sends the final words.
class Recognition {
 public:
  // Follows the connections the peer takes from now on; the one with a
  // session start is the dictation.
  Recognition(peer::TestWebSocketServer& server, live::DecoderPool& pool)
      : server_(server), first_(server.sessions().size()) {
    heard_ = words_->get_future().share();
    pool.wait_idle(std::chrono::seconds(60));
    auto acquired = pool.acquire();
    if (!acquired) {
      failure_ = "no recogniser: " + pool.last_failure();
      words_->set_value({});
      return;
    }
    lease_ = std::move(*acquired);
    lease_->run([commands = text::spoken_commands()](recognition::Recogniser& r) { r.expect(commands); });
    feeder_ = std::jthread([this] { follow(); });
  }
  Recognition(const Recognition&) = delete;
  Recognition& operator=(const Recognition&) = delete;

  // The final words; waits for the final pass.
  std::string heard() const { return heard_.get().words; }
  // Why the recognition did not see the dictation's audio end; empty when
  // it did. Waits until it has stopped following the peer.
  std::string failure() {
    if (feeder_.joinable()) feeder_.join();
    return failure_;
  }

  // The whole road as the service answers it: the hello and the start, a
  // partial after the first frame, the final words once the audio ended,
  // then the plan of those words, completion once the result came, and
  // the close. The peer waits for the final pass before it sends on, as
  // the service's session does.
  peer::WebSocketScript script() {
    peer::DictationScript script;
    script.answer_hello().accept_start().await_frame(1).partial("the quick brown").await_end_of_audio();
    script.final_text([this](const peer::WebSocketSession& session) {
      take(session);
      return heard();
    });
    script.plan_insert([this](const peer::WebSocketSession&) {
      const auto& last = heard_.get();
      return text::plan_text(last.words, {}, {}, last.formatted);
    });
    script.complete_as_reported().close_normally();
    return script.script();
  }

 private:
  // Until the dictation's audio ended, or its connection did.
  void follow() {
    bool over = false;
    const bool followed = server_.wait_until([&](const std::vector<peer::WebSocketSession>& sessions) {
      for (std::size_t at = first_; at < sessions.size(); ++at) {
        if (sessions[at].of_kind(peer::ClientMessageKind::SessionStart).empty()) continue;
        take(sessions[at]);
        over = sessions[at].ended;
        break;
      }
      return ended_ || over;
    });
    if (!followed || !ended_) failure_ = "the dictation's audio never ended";
  }

  // Under the peer's lock: what the session recorded since the last call
  // goes to the recogniser, and its final pass once the audio ended.
  void take(const peer::WebSocketSession& session) {
    if (!lease_) return;
    for (; read_ < session.received.size() && !ended_; ++read_) {
      const auto& message = session.received[read_];
      if (auto pcm = peer::pcm_of(message)) {
        // The utterance starts with the first frame.
        if (!begun_) lease_->run([](recognition::Recogniser& r) { r.begin(); });
        begun_ = true;
        decodeFrame(*lease_, recognition::pcm_samples(*pcm), partialTaken_);
      } else if (peer::kind_of(message) == peer::ClientMessageKind::AudioEnd) {
        ended_ = true;
        finishUtterance(*lease_, [words = words_](std::string heard, bool formatted) {
          words->set_value({std::move(heard), formatted});
        });
      }
    }
  }

  // The final words, and whether the recogniser wrote them as text (which
  // the plan then keeps).
  struct Final {
    std::string words;
    bool formatted = false;
  };

  peer::TestWebSocketServer& server_;
  const std::size_t first_;
  std::unique_ptr<live::DecoderPool::Lease> lease_;
  // Shared with the recogniser's jobs, which may run after this is gone.
  std::shared_ptr<std::promise<Final>> words_ = std::make_shared<std::promise<Final>>();
  std::shared_ptr<std::chrono::steady_clock::time_point> partialTaken_ =
      std::make_shared<std::chrono::steady_clock::time_point>();
  std::shared_future<Final> heard_;
  // Under the peer's lock.
  std::size_t read_ = 0;
  bool begun_ = false;
  bool ended_ = false;
  std::string failure_;
  std::jthread feeder_;
};

// The simulated road once, on an application whose peer is scripted: set
// up, the key held while the microphone plays the utterance and the
// silence after it, and from the release to the write's reported outcome; none when it failed (the state
// is told why).
std::optional<std::chrono::nanoseconds> simulatedDictation(benchmark::State& state, VelunorApp::harness::WholeApp& app,
                                                           std::chrono::nanoseconds length) {
  using VelunorApp::harness::WholeApp;
  // Ended either way, so that its peer hears from it no more.
  const auto failed = [&](const char* why) -> std::optional<std::chrono::nanoseconds> {
    state.SkipWithError(why);
    app.end();
    return std::nullopt;
  };
  app.completeSetup();
  if (!app.signIn()) return failed("the account could not sign in");
  app.launch();
  if (!app.setUp()) return failed("setup never armed the session");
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
  if (!reported || !ended) return failed("the write was never verified");
  app.end();
  return verified;
}

// What the microphone hears while the key is held: the utterance, then
// the silence the person holds the key through after it, as on the real
// road (the simulated microphone plays its samples looped).
std::vector<std::int16_t> heldUtterance() {
  auto samples = VelunorApp::LinuxRun::speechAt(kSpeech, 16000);
  samples.resize(samples.size() + static_cast<std::size_t>(VelunorApp::LinuxRun::kHeldAfterSpeech.count()) * 16, 0);
  return samples;
}

std::vector<float> spokenMono() {
  std::vector<float> mono;
  for (const auto sample : heldUtterance()) mono.push_back(static_cast<float>(sample) / 32768.0F);
  return mono;
}

void SimulatedRoad(benchmark::State& state) {
  const auto mono = spokenMono();
  const auto length = std::chrono::nanoseconds(std::chrono::seconds(1)) * static_cast<long>(mono.size()) / 16000;
  auto pool = servicesRecognisers();
  if (!pool) {
    state.SkipWithError(pool.error().c_str());
    return;
  }
  std::vector<double> times;
  std::vector<std::string> heard;
  for (auto _ : state) {
    VelunorApp::harness::WholeApp app(VelunorApp::harness::Timing::real, mono, 16000);
    // Made after the application, so that it lets go of its peer first.
    Recognition recognition(app.peer_, **pool);
    app.peer_.push(recognition.script());
    const auto verified = simulatedDictation(state, app, length);
    if (!verified) return;
    if (!recognition.failure().empty()) {
      state.SkipWithError(recognition.failure().c_str());
      return;
    }
    heard.push_back(recognition.heard());
    state.SetIterationTime(std::chrono::duration<double>(*verified).count());
    times.push_back(Milliseconds(*verified).count());
  }
  double errors = 0;
  for (const auto& words : heard) errors += VelunorApp::LinuxRun::wordErrorRate(kSaid, words);
  if (!heard.empty()) state.counters["wer"] = errors / static_cast<double>(heard.size());
  report(state, std::move(times));
}
BENCHMARK(SimulatedRoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kDictations);

void SimulatedRoadScriptedPeer(benchmark::State& state) {
  const auto mono = spokenMono();
  const auto length = std::chrono::nanoseconds(std::chrono::seconds(1)) * static_cast<long>(mono.size()) / 16000;
  std::vector<double> times;
  for (auto _ : state) {
    VelunorApp::harness::WholeApp app(VelunorApp::harness::Timing::real, mono, 16000);
    app.scriptDictation("the quick brown", kSaid, kPlanned);
    const auto verified = simulatedDictation(state, app, length);
    if (!verified) return;
    state.SetIterationTime(std::chrono::duration<double>(*verified).count());
    times.push_back(Milliseconds(*verified).count());
  }
  report(state, std::move(times));
}
BENCHMARK(SimulatedRoadScriptedPeer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kDictations);

// The service hands a live session's audio to its recogniser as it comes,
// a frame a tenth of a second, taking partials as it goes; the speech
// model transcribes a phrase while the next is spoken, and the one spoken
// last as soon as its speech falls quiet. What is left once the key is let
// go, as long after the speech as on the real road, is the last frame and
// the final pass.
void RecognitionFinalPass(benchmark::State& state) {
  constexpr std::size_t kFrameSamples = 1600;
  const auto piece = heldUtterance();
  const auto spokenBy = [](std::size_t samples) { return std::chrono::milliseconds(samples / 16); };
  auto pool = servicesRecognisers();
  if (!pool) {
    state.SkipWithError(pool.error().c_str());
    return;
  }
  std::vector<double> times;
  for (auto _ : state) {
    (*pool)->wait_idle(std::chrono::seconds(60));
    auto acquired = (*pool)->acquire();
    if (!acquired) {
      state.SkipWithError(("no recogniser: " + (*pool)->last_failure()).c_str());
      return;
    }
    auto lease = std::move(*acquired);
    lease->run([commands = text::spoken_commands()](recognition::Recogniser& r) {
      r.expect(commands);
      r.begin();
    });
    // Each frame handed over once its audio would have been spoken.
    const auto partialTaken = std::make_shared<std::chrono::steady_clock::time_point>();
    const auto started = std::chrono::steady_clock::now();
    std::size_t at = 0;
    for (; at + kFrameSamples < piece.size(); at += kFrameSamples) {
      std::this_thread::sleep_until(started + spokenBy(at + kFrameSamples));
      decodeFrame(*lease,
                  {piece.begin() + static_cast<std::ptrdiff_t>(at),
                   piece.begin() + static_cast<std::ptrdiff_t>(at + kFrameSamples)},
                  partialTaken);
    }
    std::this_thread::sleep_until(started + spokenBy(piece.size()));
    std::promise<std::string> words;
    const auto began = std::chrono::steady_clock::now();
    decodeFrame(*lease, {piece.begin() + static_cast<std::ptrdiff_t>(at), piece.end()}, partialTaken);
    finishUtterance(*lease, [&](std::string heard, bool) { words.set_value(std::move(heard)); });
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
