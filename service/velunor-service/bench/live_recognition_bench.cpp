// The live recogniser on 5 s utterances of Festival's voice: decoding speed
// per core, the time from the last audio frame to the final transcript,
// the memory one live session's recogniser holds, and the engine's own
// program on the same utterances as the floor.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "process_memory.hpp"
#include "speech_samples.hpp"
#include "support/plain_words.hpp"
#include "velunor/service/live/decoder_pool.hpp"
#include "velunor/service/recognition/recogniser.hpp"
#include "velunor/service/recognition/whisper_recogniser.hpp"
#include "velunor/service/text/plan_text.hpp"

namespace {

using velunor::service::bench::resident_bytes;
using velunor::service::bench::wav_samples;
using velunor::service::live::DecoderPool;
using velunor::service::recognition::PocketSphinxModel;
using velunor::service::recognition::Recogniser;
using velunor::service::testing::occurrences;
using velunor::service::testing::plain_words;

constexpr std::size_t kUtteranceSamples = 5 * 16000;
constexpr std::size_t kFrameSamples = 1600;

// Five-second utterances: the spoken sentences one after another, cut into
// 5 s pieces.
const std::vector<std::vector<std::int16_t>>& utterances() {
  static const auto made = [] {
    std::vector<std::int16_t> all;
    for (int n = 1; n <= 20; ++n) {
      const auto samples = wav_samples(std::filesystem::path(VELUNOR_SPEECH_DIR) / (std::to_string(n) + ".wav"));
      all.insert(all.end(), samples.begin(), samples.end());
    }
    std::vector<std::vector<std::int16_t>> out;
    for (std::size_t at = 0; at + kUtteranceSamples <= all.size(); at += kUtteranceSamples) {
      out.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(at),
                       all.begin() + static_cast<std::ptrdiff_t>(at + kUtteranceSamples));
    }
    return out;
  }();
  return made;
}

std::unique_ptr<Recogniser> recogniser() {
  auto made = velunor::service::recognition::pocketsphinx_recognisers({})();
  if (!made) {
    std::fprintf(stderr, "%s\n", made.error().c_str());
    std::abort();
  }
  return std::move(*made);
}

double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Decoding on one core as a live session decodes (100 ms frames, a partial
// every 200 ms): CPU seconds per second of audio.
void DecodingRealTimeFactorPerCore(benchmark::State& state) {
  auto engine = recogniser();
  const auto& pieces = utterances();
  std::size_t next = 0;
  double cpu = 0;
  double audio = 0;
  for (auto _ : state) {
    const auto& piece = pieces[next++ % pieces.size()];
    const double began = thread_cpu_seconds();
    engine->begin();
    for (std::size_t at = 0; at < piece.size(); at += kFrameSamples) {
      engine->accept(std::span(piece).subspan(at, std::min(kFrameSamples, piece.size() - at)));
      if (at / kFrameSamples % 2 == 1) benchmark::DoNotOptimize(engine->partial());
    }
    benchmark::DoNotOptimize(engine->finish());
    cpu += thread_cpu_seconds() - began;
    audio += static_cast<double>(piece.size()) / 16000.0;
  }
  state.counters["rtf_per_core"] = cpu / audio;
}
BENCHMARK(DecodingRealTimeFactorPerCore)->Unit(benchmark::kMillisecond)->Iterations(8);

// From the last frame handed to the session's recogniser to the final
// words, through the pool's workers as a live session uses them: each frame
// is decoded before the next is handed over, as when audio comes in real
// time and the recogniser keeps up with it.
void LastFrameToFinalTranscript(benchmark::State& state) {
  DecoderPool pool(velunor::service::recognition::pocketsphinx_recognisers({}), 1);
  const auto& pieces = utterances();
  std::vector<double> latencies;
  std::size_t next = 0;
  for (auto _ : state) {
    const auto& piece = pieces[next++ % pieces.size()];
    // The last session's recogniser is back once its last job has gone.
    pool.wait_idle(std::chrono::seconds(60));
    auto lease = std::move(*pool.acquire());
    lease->run([](Recogniser& r) { r.begin(); });
    for (std::size_t at = 0; at + kFrameSamples < piece.size(); at += kFrameSamples) {
      std::promise<void> done;
      lease->run([&](Recogniser& r) {
        r.accept(std::span(piece).subspan(at, kFrameSamples));
        if (at / kFrameSamples % 2 == 1) benchmark::DoNotOptimize(r.partial());
        done.set_value();
      });
      done.get_future().wait();
    }
    const auto last = piece.size() - (piece.size() - 1) / kFrameSamples * kFrameSamples;
    std::promise<std::string> words;
    const auto began = std::chrono::steady_clock::now();
    lease->run([&](Recogniser& r) {
      r.accept(std::span(piece).last(last));
      words.set_value(r.finish());
    });
    benchmark::DoNotOptimize(words.get_future().get());
    latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
  }
  std::sort(latencies.begin(), latencies.end());
  const auto at = [&](double q) {
    return latencies[std::min(latencies.size() - 1,
                              static_cast<std::size_t>(q * static_cast<double>(latencies.size())))];
  };
  state.counters["p50_ms"] = at(0.50);
  state.counters["p99_ms"] = at(0.99);
}
BENCHMARK(LastFrameToFinalTranscript)->Unit(benchmark::kMillisecond)->Iterations(20);

// What one more live session's recogniser holds once it has decoded an
// utterance.
void MemoryPerLiveSession(benchmark::State& state) {
  constexpr int kSessions = 4;
  double per_session = 0;
  for (auto _ : state) {
    auto warm = recogniser();
    const auto before = resident_bytes();
    std::vector<std::unique_ptr<Recogniser>> held;
    for (int i = 0; i < kSessions; ++i) {
      held.push_back(recogniser());
      held.back()->begin();
      held.back()->accept(utterances().front());
      benchmark::DoNotOptimize(held.back()->finish());
    }
    per_session = static_cast<double>(resident_bytes() - before) / kSessions;
  }
  state.counters["bytes_per_session"] = per_session;
}
BENCHMARK(MemoryPerLiveSession)->Unit(benchmark::kMillisecond)->Iterations(1);

// The engine's own program on the same utterances, model loading included
// (it loads once per run): CPU seconds per second of audio, and the same
// for a run on a tenth of a second of silence, which is its loading alone.
double child_cpu_seconds() {
  rusage used{};
  getrusage(RUSAGE_CHILDREN, &used);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(used.ru_utime) + seconds(used.ru_stime);
}

// One run of the program on the raw PCM file; its CPU seconds, or a
// negative number when it failed.
double engine_program(const std::filesystem::path& raw) {
  const PocketSphinxModel model;
  const std::string command = "pocketsphinx_continuous -infile " + raw.string() + " -hmm " +
                              model.acoustic_model.string() + " -lm " + model.language_model.string() + " -dict " +
                              model.dictionary.string() + " -logfn /dev/null > /dev/null";
  const double before = child_cpu_seconds();
  if (std::system(command.c_str()) != 0) return -1;
  return child_cpu_seconds() - before;
}

void write_raw(const std::filesystem::path& file, std::span<const std::int16_t> samples) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size_bytes()));
}

void EngineProgramFloor(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / ("velunor-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const auto& pieces = utterances();
  const auto silence = folder / "silence.raw";
  write_raw(silence, std::vector<std::int16_t>(1600, 0));
  const double loading = engine_program(silence);
  double audio = 0;
  double cpu = 0;
  int runs = 0;
  std::size_t next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto raw = folder / "utterance.raw";
    const auto& piece = pieces[next++ % pieces.size()];
    write_raw(raw, piece);
    state.ResumeTiming();
    const double used = engine_program(raw);
    if (used < 0 || loading < 0) {
      state.SkipWithError("pocketsphinx_continuous failed");
      break;
    }
    cpu += used;
    audio += static_cast<double>(piece.size()) / 16000.0;
    ++runs;
  }
  state.counters["loading_cpu_s"] = loading;
  state.counters["rtf_with_loading"] = cpu / audio;
  state.counters["rtf_per_core"] = (cpu - loading * runs) / audio;
  std::filesystem::remove_all(folder);
}
BENCHMARK(EngineProgramFloor)->Unit(benchmark::kMillisecond)->Iterations(4);

// The default speech model's folder, from the benchmarks' list of models.
std::filesystem::path default_model_folder() {
  std::ifstream in(VELUNOR_BENCH_MODELS);
  const std::string wanted(velunor::service::recognition::kDefaultWhisperModel.substr(7));
  for (std::string name, folder; in >> name >> folder;)
    if (name == wanted) return folder;
  return {};
}

// Over dictations that say the planner's commands ("comma", "new line"):
// the share of the commands said that the speech model writes as their
// words (so that the plan puts the mark in), and the commands it writes
// that were not said, with the commands given to it as the text before
// (`prompted`, as the live channel gives them) or not. Over the dictation
// corpus, which says none, the commands it writes though none was said:
// what the prompt costs a person who dictates no command; and over
// sentences whose words sound like a command ("common", "colonel", "a
// coma"), which say none either.
// The commands' dictations are heard as the voices say each sentence whole
// (`commands`, the commands run into the words around them as these
// voices speak) and as a person who dictates says them (`paused`: each
// sentence's pieces, cut before each command and spoken on their own,
// joined with 250 to 400 ms of silence before each command).
enum class Said : std::uint8_t { commands, paused, no_command, near_commands };

void CommandRecall(benchmark::State& state, const std::string& voice, bool prompted, Said spoken = Said::commands) {
  velunor::service::recognition::WhisperChoice choice;
  choice.folder = default_model_folder();
  auto made = velunor::service::recognition::whisper_recognisers(choice)();
  if (!made) {
    state.SkipWithError(made.error().c_str());
    return;
  }
  auto& recogniser = **made;
  const auto commands = velunor::service::text::spoken_commands();
  recogniser.expect(prompted ? commands : std::vector<std::string>{});
  const bool said_commands = spoken == Said::commands || spoken == Said::paused;
  const bool dictations = !said_commands;
  const auto sentences = said_commands                ? VELUNOR_BENCH_COMMAND_SENTENCES
                         : spoken == Said::no_command ? VELUNOR_BENCH_SENTENCES
                                                      : VELUNOR_BENCH_NEAR_COMMAND_SENTENCES;
  std::vector<std::string> corpus;
  {
    std::ifstream in(sentences);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) corpus.push_back(line);
  }
  const auto speech = std::filesystem::path(VELUNOR_BENCH_SPEECH);
  const auto folder = said_commands                ? speech / "commands" / voice
                      : spoken == Said::no_command ? speech / voice
                                                   : speech / "near_commands" / voice;
  const bool verbose = std::getenv("VELUNOR_BENCH_VERBOSE") != nullptr;
  for (auto _ : state) {
    std::size_t said = 0;
    std::size_t heard = 0;
    std::size_t extra = 0;
    for (std::size_t n = 1; n <= corpus.size(); ++n) {
      const auto samples = spoken == Said::paused
                               ? velunor::service::bench::joined_pieces(speech / "commands" / "pieces", voice, n, true)
                               : wav_samples(folder / (std::to_string(n) + ".wav"));
      recogniser.begin();
      for (std::size_t at = 0; at < samples.size(); at += kFrameSamples)
        recogniser.accept(std::span(samples).subspan(at, std::min(kFrameSamples, samples.size() - at)));
      const auto text = recogniser.finish();
      const auto extra_before = extra;
      const auto expected = plain_words(corpus[n - 1]);
      const auto written = plain_words(text);
      for (const auto& command : commands) {
        // "semicolon" is heard as "semi colon" too, which the plan knows.
        const auto in_text =
            occurrences(written, command) + (command == "semicolon" ? occurrences(written, "semi colon") : 0);
        const auto in_speech = occurrences(expected, command);
        // "new line" and "new paragraph" hold no other command; "full stop"
        // and "period" are one mark, counted apart.
        said += in_speech;
        heard += std::min(in_text, in_speech);
        extra += in_text > in_speech ? in_text - in_speech : 0;
      }
      if (verbose && (!dictations || extra > extra_before))
        std::fprintf(stderr, "%s %s %zu: %s\n", voice.c_str(), prompted ? "prompted" : "plain", n, text.c_str());
    }
    if (said > 0) state.counters["commands_heard_pct"] = 100.0 * static_cast<double>(heard) / static_cast<double>(said);
    state.counters["commands_not_said"] = static_cast<double>(extra);
  }
}
BENCHMARK_CAPTURE(CommandRecall, festival_plain, "festival", false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(CommandRecall, festival_prompted, "festival", true)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(CommandRecall, ljspeech_plain, "en_US-ljspeech-medium", false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(CommandRecall, ljspeech_prompted, "en_US-ljspeech-medium", true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(CommandRecall, john_plain, "en_US-john-medium", false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(CommandRecall, john_prompted, "en_US-john-medium", true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(CommandRecall, cori_plain, "en_GB-cori-high", false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(CommandRecall, cori_prompted, "en_GB-cori-high", true)->Unit(benchmark::kMillisecond)->Iterations(1);

// The dictations that say no command, in the same voices.
[[maybe_unused]] const bool kNoCommandRecalls = [] {
  for (const auto& [name, voice] : {std::pair{"festival", "festival"}, std::pair{"ljspeech", "en_US-ljspeech-medium"},
                                    std::pair{"john", "en_US-john-medium"}, std::pair{"cori", "en_GB-cori-high"}})
    benchmark::RegisterBenchmark((std::string("CommandRecall/") + name + "_paused_prompted").c_str(), CommandRecall,
                                 std::string(voice), true, Said::paused)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  for (const auto& [name, voice] : {std::pair{"festival", "festival"}, std::pair{"ljspeech", "en_US-ljspeech-medium"},
                                    std::pair{"john", "en_US-john-medium"}, std::pair{"cori", "en_GB-cori-high"}})
    benchmark::RegisterBenchmark((std::string("CommandRecall/") + name + "_dictations_prompted").c_str(), CommandRecall,
                                 std::string(voice), true, Said::no_command)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  for (const auto& [name, voice] : {std::pair{"festival", "festival"}, std::pair{"ljspeech", "en_US-ljspeech-medium"},
                                    std::pair{"john", "en_US-john-medium"}, std::pair{"cori", "en_GB-cori-high"}})
    benchmark::RegisterBenchmark((std::string("CommandRecall/") + name + "_near_commands_prompted").c_str(),
                                 CommandRecall, std::string(voice), true, Said::near_commands)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  return true;
}();

}  // namespace
