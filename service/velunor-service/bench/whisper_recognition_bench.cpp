// The speech model beside PocketSphinx on the same audio: the word and
// sentence error rates over the dictation corpus for each test voice, the
// user's dictionary words spelled right with and without its prompt, the
// accuracy cost of running the encoder over less than its window, and the
// time from the release of the key to the final transcript for 3 s and
// 20 s messages, streamed by phrase, with the memory the model holds; and
// the engine's cost and words beside CTranslate2's int8 engine on the same
// checkpoints (VELUNOR_BENCH_PEER_MODELS, run by VELUNOR_BENCH_PEER_SCRIPT).
//
// The models' folders come from VELUNOR_BENCH_MODELS (a file of
// "name folder" lines); the voices' from VELUNOR_BENCH_SPEECH/<voice>.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "process_memory.hpp"
#include "recognition/whisper_model.hpp"
#include "speech_samples.hpp"
#include "support/noisy_speech.hpp"
#include "support/plain_words.hpp"
#include "velunor/service/live/decoder_pool.hpp"
#include "velunor/service/recognition/recogniser.hpp"
#include "velunor/service/recognition/whisper_recogniser.hpp"
#include "velunor/service/text/plan_text.hpp"

namespace {

namespace live = velunor::service::live;
namespace recognition = velunor::service::recognition;
using velunor::service::bench::peak_resident_mib;
using velunor::service::bench::resident_bytes;
using velunor::service::bench::wav_samples;

std::vector<std::string> lines_of(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// The dictation corpus as the voices say it, and as a person types each of
// its sentences: the corpus writes some sums and times in words so that the
// voices say them ("240 dollars", "nine fifteen"), which a typist writes
// in digits as US English does ("$240", "9:15").
std::vector<std::string> sentences() { return lines_of(VELUNOR_BENCH_SENTENCES); }
std::vector<std::string> typed_sentences() {
  return lines_of(std::filesystem::path(VELUNOR_BENCH_SENTENCES).replace_filename("dictation_typed.txt"));
}

const std::vector<std::string> kVoices{"festival", "en_US-ljspeech-medium", "en_US-john-medium", "en_GB-cori-high"};
// Voices only the word error rates hear: no test and no other benchmark
// listens to them.
const std::vector<std::string> kUnheardVoices{"festival_kal"};

const std::vector<std::int16_t>& utterance(const std::string& voice, std::size_t n) {
  static std::map<std::pair<std::string, std::size_t>, std::vector<std::int16_t>> cache;
  auto& samples = cache[{voice, n}];
  if (samples.empty())
    samples = wav_samples(std::filesystem::path(VELUNOR_BENCH_SPEECH) / voice / (std::to_string(n) + ".wav"));
  return samples;
}

std::map<std::string, std::filesystem::path> model_folders() {
  std::map<std::string, std::filesystem::path> out;
  std::ifstream in(VELUNOR_BENCH_MODELS);
  for (std::string name, folder; in >> name >> folder;) out[name] = folder;
  return out;
}

int whisper_threads() { return recognition::compute_threads(recognition::usable_cores()); }

std::shared_ptr<const recognition::WhisperModel> model(
    const std::string& name, recognition::Products products = recognition::Products::eight_bit) {
  static std::map<std::pair<std::string, recognition::Products>, std::shared_ptr<const recognition::WhisperModel>>
      loaded;
  auto& held = loaded[{name, products}];
  if (!held) {
    auto made = recognition::WhisperModel::load(model_folders().at(name), whisper_threads(), products);
    if (!made) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), made.error().c_str());
      std::abort();
    }
    held = *made;
  }
  return held;
}

// The decodings measured: the greedy pass alone, as every phrase was
// decoded before the fallback; the greedy pass with the fallback; a beam of
// five with the fallback; and the service's default.
recognition::WhisperDecoding decoding_named(const std::string& name) {
  if (name == "greedy") return {.fallback = {}, .most_compression = 1e9, .least_log_probability = -1e9};
  if (name == "fallback") return {.beam = 1};
  if (name == "beam") return {.beam = 5};
  return {};
}

recognition::RecogniserFactory factory(const std::string& name, bool whole_window = false,
                                       recognition::Products products = recognition::Products::eight_bit,
                                       const std::string& decoding = "default") {
  if (name == "pocketsphinx") return recognition::pocketsphinx_recognisers({});
  return recognition::whisper_recognisers(model(name, products),
                                          recognition::WhisperChoice{.folder = {},
                                                                     .threads = whisper_threads(),
                                                                     .whole_window = whole_window,
                                                                     .products = products,
                                                                     .decoding = decoding_named(decoding)});
}

using velunor::service::testing::edit_distance;
using velunor::service::testing::normalised_words;

std::string transcribe(recognition::Recogniser& recogniser, const std::vector<std::int16_t>& samples) {
  recogniser.begin();
  for (std::size_t at = 0; at < samples.size(); at += 1600)
    recogniser.accept(std::span(samples).subspan(at, std::min<std::size_t>(1600, samples.size() - at)));
  return recogniser.finish();
}

// Whether a sentence says one of the planner's commands ("comma", "new
// line"): the corpus writes those as said, not as a person types them.
bool says_a_command(const std::string& sentence) {
  const auto words = velunor::service::testing::plain_words(sentence);
  for (const auto& command : velunor::service::text::spoken_commands())
    if (velunor::service::testing::occurrences(words, command) > 0) return true;
  return false;
}

// The text without the marks between its words: the words as written, in
// their case and digits, with a time's colon and a decimal point kept; a
// sentence's first letter in lower case ("I" aside), as where the sentence
// before closes is the recogniser's choice of mark.
std::string without_marks(const std::string& text) {
  std::string out;
  bool opens = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool inside_a_number = i > 0 && i + 1 < text.size() &&
                                 std::isdigit(static_cast<unsigned char>(text[i - 1])) &&
                                 std::isdigit(static_cast<unsigned char>(text[i + 1]));
    if (std::strchr(",.?!;:", c) != nullptr && !inside_a_number) {
      opens = opens || std::strchr(".?!", c) != nullptr;
      continue;
    }
    // "I" is written so anywhere.
    const bool pronoun = c == 'I' && (i + 1 == text.size() || !std::isalpha(static_cast<unsigned char>(text[i + 1])));
    if (std::isalpha(static_cast<unsigned char>(c)) && opens && !pronoun) {
      out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
      opens = false;
      continue;
    }
    if (std::isalnum(static_cast<unsigned char>(c))) opens = false;
    out.push_back(c);
  }
  return out;
}

// Word error rate (edits over the reference's words) and sentence error
// rate (the share of messages needing any correction) over the corpus in
// one voice; and of the dictations whose words were heard right (commands
// aside), the share the planner writes exactly as a person types them,
// into an empty field: its writing alone, apart from the hearing; and the
// share whose words it writes so (their case, digits and times), whatever
// marks the recogniser put between them, which the plan keeps.
void WordErrorRate(benchmark::State& state, const std::string& recogniser_name, const std::string& voice,
                   bool whole_window, recognition::Products products, const std::string& decoding) {
  auto made = factory(recogniser_name, whole_window, products, decoding)();
  if (!made) {
    state.SkipWithError(made.error().c_str());
    return;
  }
  const auto corpus = sentences();
  const auto typed = typed_sentences();
  const bool verbose = std::getenv("VELUNOR_BENCH_VERBOSE") != nullptr;
  for (auto _ : state) {
    std::size_t edits = 0;
    std::size_t words = 0;
    std::size_t wrong = 0;
    std::size_t heard_right = 0;
    std::size_t planned_exact = 0;
    std::size_t words_exact = 0;
    for (std::size_t n = 1; n <= corpus.size(); ++n) {
      const auto heard = transcribe(**made, utterance(voice, n));
      const auto expected = normalised_words(corpus[n - 1]);
      const auto distance = edit_distance(expected, normalised_words(heard));
      if (verbose && distance > 0)
        std::fprintf(stderr, "%s/%s %zu: %s\n", recogniser_name.c_str(), voice.c_str(), n, heard.c_str());
      edits += distance;
      words += expected.size();
      wrong += distance > 0 ? 1 : 0;
      const auto& typist = typed.at(n - 1);
      if (says_a_command(corpus[n - 1]) || !velunor::service::testing::heard_right(heard, typist)) continue;
      ++heard_right;
      const auto planned = velunor::service::text::plan_text(heard, {}, {"", "", true}, (*made)->formats_text());
      words_exact += without_marks(planned) == without_marks(typist) ? 1 : 0;
      if (planned == typist) {
        ++planned_exact;
      } else if (verbose) {
        std::fprintf(stderr, "%s/%s %zu planned: %s\n", recogniser_name.c_str(), voice.c_str(), n, planned.c_str());
      }
    }
    state.counters["wer_pct"] = 100.0 * static_cast<double>(edits) / static_cast<double>(words);
    state.counters["ser_pct"] = 100.0 * static_cast<double>(wrong) / static_cast<double>(corpus.size());
    state.counters["heard_right"] = static_cast<double>(heard_right);
    state.counters["planned_exact_of_heard_pct"] =
        heard_right == 0 ? 0.0 : 100.0 * static_cast<double>(planned_exact) / static_cast<double>(heard_right);
    state.counters["planned_words_exact_of_heard_pct"] =
        heard_right == 0 ? 0.0 : 100.0 * static_cast<double>(words_exact) / static_cast<double>(heard_right);
  }
}

// The names and terms a user added to their dictionary, which the
// sentences with a user's words use.
const std::vector<std::string> kUserWords{"Siobhan",    "Kubernetes", "Nguyen",     "Grafana",    "Raghunathan",
                                          "PostgreSQL", "Okonkwo",    "Velunor",    "Ottolenghi", "Aoife",
                                          "Niamh",      "Terraform",  "Przybylski", "Saoirse",    "Jenkins"};

// Over the sentences with a user's words: the word error rate, and the
// share of the user's words written as the user added them, with the
// dictionary given to the recogniser (`prompted`) or not.
void UserWords(benchmark::State& state, const std::string& recogniser_name, const std::string& voice, bool prompted) {
  auto made = factory(recogniser_name)();
  if (!made) {
    state.SkipWithError(made.error().c_str());
    return;
  }
  if (prompted) (*made)->expect(kUserWords);
  std::vector<std::string> corpus;
  {
    std::ifstream in(VELUNOR_BENCH_WORD_SENTENCES);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) corpus.push_back(line);
  }
  const bool verbose = std::getenv("VELUNOR_BENCH_VERBOSE") != nullptr;
  for (auto _ : state) {
    std::size_t edits = 0;
    std::size_t words = 0;
    std::size_t said = 0;
    std::size_t spelled = 0;
    for (std::size_t n = 1; n <= corpus.size(); ++n) {
      const auto samples = wav_samples(std::filesystem::path(VELUNOR_BENCH_SPEECH) / "user_words" / voice /
                                       (std::to_string(n) + ".wav"));
      const auto heard = transcribe(**made, samples);
      const auto expected = normalised_words(corpus[n - 1]);
      edits += edit_distance(expected, normalised_words(heard));
      words += expected.size();
      for (const auto& word : kUserWords) {
        if (corpus[n - 1].find(word) == std::string::npos) continue;
        ++said;
        if (heard.find(word) != std::string::npos) ++spelled;
      }
      if (verbose) std::fprintf(stderr, "%s/%s %zu: %s\n", recogniser_name.c_str(), voice.c_str(), n, heard.c_str());
    }
    state.counters["wer_pct"] = 100.0 * static_cast<double>(edits) / static_cast<double>(words);
    state.counters["user_words_spelled_pct"] = 100.0 * static_cast<double>(spelled) / static_cast<double>(said);
  }
}

// Messages of about 3 s (one short sentence) and about 20 s (sentences one
// after another with half a second of pause between them), in Festival's
// voice and in one of Piper's; and what each says, when asked.
std::vector<std::vector<std::int16_t>> messages(double seconds, std::vector<std::string>* said = nullptr) {
  std::vector<std::vector<std::int16_t>> out;
  const auto corpus = sentences();
  for (const auto& voice : {std::string("festival"), std::string("en_US-ljspeech-medium")}) {
    std::vector<std::int16_t> message;
    std::string words;
    for (std::size_t n = 1; n <= corpus.size() && out.size() < 20; ++n) {
      // Read afresh rather than kept, so that the memory benchmarks hold
      // only the messages they play.
      const auto spoken =
          wav_samples(std::filesystem::path(VELUNOR_BENCH_SPEECH) / voice / (std::to_string(n) + ".wav"));
      if (seconds < 5) {
        if (spoken.size() >= 2.4 * 16000 && spoken.size() <= 3.6 * 16000) {
          out.push_back(spoken);
          if (said != nullptr) said->push_back(corpus[n - 1]);
        }
        continue;
      }
      message.insert(message.end(), spoken.begin(), spoken.end());
      message.resize(message.size() + 8000, 0);
      words += corpus[n - 1] + " ";
      if (message.size() >= seconds * 16000) {
        out.push_back(std::move(message));
        message.clear();
        if (said != nullptr) said->push_back(words);
        words.clear();
      }
    }
  }
  return out;
}

// The value a `q` share of `values` lie at or below; none when empty.
double quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(q * static_cast<double>(values.size())))];
}

// Where speech starts in a message: the first 20 ms louder than -45 dBFS.
std::size_t speech_onset(const std::vector<std::int16_t>& samples) {
  for (std::size_t at = 0; at + 320 <= samples.size(); at += 320) {
    double sum = 0;
    for (std::size_t i = at; i < at + 320; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    if (10.0 * std::log10(sum / 320.0 / (32768.0 * 32768.0) + 1e-12) > -45.0) return at;
  }
  return samples.size();
}

// From the release of the key (the last frame handed to the session's
// recogniser) to the final transcript, through the pool's workers as a
// live session uses them: each 100 ms frame is handed over when its audio
// would have been spoken, so that phrases are recognised while later ones
// are spoken, as in a real dictation, a partial taken every other frame,
// and the recogniser told of the release as the live channel tells it.
// The key is let go as the message's audio ends, or `held_after` later
// (the microphone's silence heard meanwhile), as a person lets it go. Also
// the time from the start of speech to the first partial with words in it.
void ReleaseToFinalTranscript(benchmark::State& state, const std::string& recogniser_name, double seconds,
                              std::chrono::milliseconds held_after, const std::string& decoding) {
  live::DecoderPool pool(factory(recogniser_name, false, recognition::Products::eight_bit, decoding), 1);
  auto pieces = messages(seconds);
  for (auto& piece : pieces) piece.resize(piece.size() + static_cast<std::size_t>(held_after.count()) * 16, 0);
  std::vector<double> latencies;
  std::vector<double> first_partials;
  std::size_t next = 0;
  for (auto _ : state) {
    const auto& piece = pieces[next++ % pieces.size()];
    pool.wait_idle(std::chrono::seconds(60));
    auto lease = std::move(*pool.acquire());
    lease->run([](recognition::Recogniser& r) { r.begin(); });
    const auto started = std::chrono::steady_clock::now();
    const auto onset = started + std::chrono::milliseconds(speech_onset(piece) / 16);
    auto first_partial = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
    std::size_t at = 0;
    for (; at + 1600 < piece.size(); at += 1600) {
      std::this_thread::sleep_until(started + std::chrono::milliseconds(at / 16));
      lease->run([&piece, at, first_partial](recognition::Recogniser& r) {
        r.accept(std::span(piece).subspan(at, 1600));
        if (at / 1600 % 2 == 1 && !r.partial().empty() && !*first_partial)
          *first_partial = std::chrono::steady_clock::now();
      });
    }
    std::this_thread::sleep_until(started + std::chrono::milliseconds(piece.size() / 16));
    std::promise<std::string> words;
    const auto released = std::chrono::steady_clock::now();
    lease->hurry();
    lease->run([&](recognition::Recogniser& r) {
      r.accept(std::span(piece).subspan(at));
      words.set_value(r.finish());
    });
    benchmark::DoNotOptimize(words.get_future().get());
    latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - released).count());
    if (*first_partial)
      first_partials.push_back(std::chrono::duration<double, std::milli>(**first_partial - onset).count());
  }
  state.counters["p50_ms"] = quantile(latencies, 0.5);
  state.counters["p90_ms"] = quantile(latencies, 0.9);
  state.counters["first_partial_p50_ms"] = quantile(first_partials, 0.5);
}

// `sessions` dictations of about 20 s (or 3 s) at once, as that many
// people would dictate to one service: each its own lease of one pool
// sized as the service sizes its own, its 100 ms frames handed over when
// they would have been spoken (a partial asked for every other frame), the
// sessions starting a tenth of a second apart. A session is held when none
// of its audio waited longer than the service lets a session fall behind
// before it turns new ones away, and its final transcript came within a
// second of the release. Also the release to the final transcript over
// all sessions.
void SessionsHeldAtRealTime(benchmark::State& state, const std::string& recogniser_name, int sessions, double seconds) {
  live::DecoderPool pool(factory(recogniser_name), live::default_decoder_count());
  auto pieces = messages(seconds);
  if (pieces.size() > static_cast<std::size_t>(sessions)) pieces.resize(static_cast<std::size_t>(sessions));
  struct Session {
    std::unique_ptr<live::DecoderPool::Lease> lease;
    double most_behind_ms = 0;
    double release_to_final_ms = 0;
    bool finished = false;
  };
  std::vector<double> finals;
  int held_total = 0;
  int turned_away = 0;
  double most_behind = 0;
  for (auto _ : state) {
    pool.wait_idle(std::chrono::seconds(60));
    std::vector<Session> all(static_cast<std::size_t>(sessions));
    for (auto& session : all) {
      if (auto lease = pool.acquire())
        session.lease = std::move(*lease);
      else
        turned_away += 1;
    }
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> speakers;
    for (int i = 0; i < sessions; ++i) {
      speakers.emplace_back([&, i] {
        auto& session = all[static_cast<std::size_t>(i)];
        if (!session.lease) return;
        const auto& piece = pieces[static_cast<std::size_t>(i) % pieces.size()];
        const auto begins = started + std::chrono::milliseconds(100 * i);
        session.lease->run([](recognition::Recogniser& r) { r.begin(); });
        std::size_t at = 0;
        for (; at + 1600 < piece.size(); at += 1600) {
          const auto spoken = begins + std::chrono::milliseconds((at + 1600) / 16);
          std::this_thread::sleep_until(spoken);
          session.lease->run(
              [&piece, &session, at, spoken](recognition::Recogniser& r) {
                r.accept(std::span(piece).subspan(at, 1600));
                if (at / 1600 % 2 == 1) benchmark::DoNotOptimize(r.partial());
                session.most_behind_ms = std::max(
                    session.most_behind_ms,
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - spoken).count());
              },
              1600);
        }
        std::this_thread::sleep_until(begins + std::chrono::milliseconds(piece.size() / 16));
        std::promise<void> done;
        const auto released = std::chrono::steady_clock::now();
        session.lease->hurry();
        session.lease->run([&](recognition::Recogniser& r) {
          r.accept(std::span(piece).subspan(at));
          benchmark::DoNotOptimize(r.finish());
          done.set_value();
        });
        done.get_future().wait();
        session.release_to_final_ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - released).count();
        session.finished = true;
      });
    }
    for (auto& speaker : speakers) speaker.join();
    for (auto& session : all) {
      if (!session.finished) continue;
      finals.push_back(session.release_to_final_ms);
      most_behind = std::max(most_behind, session.most_behind_ms);
      const bool held = session.most_behind_ms <= static_cast<double>(live::DecoderPool::kMostBehind.count()) &&
                        session.release_to_final_ms <= 1000.0;
      held_total += held ? 1 : 0;
      session.lease.reset();
    }
  }
  state.counters["sessions"] = sessions;
  state.counters["held"] = static_cast<double>(held_total) / static_cast<double>(state.iterations());
  state.counters["cores"] = recognition::usable_cores();
  state.counters["turned_away"] = static_cast<double>(turned_away) / static_cast<double>(state.iterations());
  state.counters["release_to_final_p50_ms"] = quantile(finals, 0.5);
  state.counters["release_to_final_p90_ms"] = quantile(finals, 0.9);
  state.counters["most_behind_ms"] = most_behind;
  state.counters["process_peak_mib"] = peak_resident_mib();
}

// One 3 s phrase transcribed on its own, as the last phrase is at release:
// the recogniser's final pass alone, without the partials before it. The
// phrase comes in one piece, whose quiet end may set the transcription
// going as it is heard, so the time holds its hearing too.
void FinalPassOfAPhrase(benchmark::State& state, const std::string& recogniser_name, recognition::Products products) {
  auto made = factory(recogniser_name, false, products)();
  const auto pieces = messages(3);
  std::size_t next = 0;
  std::vector<double> times;
  for (auto _ : state) {
    const auto& piece = pieces[next++ % pieces.size()];
    (*made)->begin();
    const auto began = std::chrono::steady_clock::now();
    (*made)->accept(piece);
    benchmark::DoNotOptimize((*made)->finish());
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
  }
  state.counters["p50_ms"] = quantile(times, 0.5);
}

// Sentences said one after another, and what they say.
struct LongDictation {
  std::vector<std::int16_t> audio;
  std::vector<std::string> sentences;
};

// The corpus's sentences in a voice from the `next`th on, one after
// another with 30 ms between them (too short a pause to end a phrase),
// until they last `seconds` or the corpus ends; `next` is then the first
// sentence after them.
LongDictation joined_sentences(const std::string& voice, std::size_t& next, double seconds) {
  const auto corpus = sentences();
  LongDictation dictation;
  for (; next <= corpus.size() && dictation.audio.size() < seconds * 16000; ++next) {
    const auto& spoken = utterance(voice, next);
    dictation.audio.insert(dictation.audio.end(), spoken.begin(), spoken.end());
    dictation.audio.resize(dictation.audio.size() + 16000 * 3 / 100, 0);
    dictation.sentences.push_back(corpus[next - 1]);
  }
  return dictation;
}

// What the service holds for the model: the process's resident memory
// once the model is loaded and has transcribed a 20 s message (or, with
// `phrase`, a 15 s phrase of sentences said in one breath, which one
// transcription hears whole) with a decoding, over what it held before;
// and the process's peak and its resident memory then, which are one
// dictation's when this runs alone (--benchmark_filter=ModelMemory/<name>$).
void ModelMemory(benchmark::State& state, const std::string& name, const std::string& decoding, bool phrase) {
  std::size_t first = 1;
  const auto audio = phrase ? joined_sentences("festival", first, 15).audio : messages(20).front();
  for (auto _ : state) {
    const auto before = resident_bytes();
    auto loaded = recognition::WhisperModel::load(model_folders().at(name), whisper_threads());
    if (!loaded) {
      state.SkipWithError(loaded.error().c_str());
      return;
    }
    auto made = recognition::whisper_recognisers(*loaded, {.decoding = decoding_named(decoding)})();
    benchmark::DoNotOptimize(transcribe(**made, audio));
    state.counters["process_resident_mib"] = static_cast<double>(resident_bytes()) / (1 << 20);
    state.counters["resident_mib"] = static_cast<double>(resident_bytes() - before) / (1 << 20);
    state.counters["weights_mib"] = static_cast<double>((*loaded)->weight_bytes()) / (1 << 20);
    state.counters["process_peak_mib"] = peak_resident_mib();
  }
}

// --- the engine beside CTranslate2's on the same checkpoint ----------------

// The peer's converted checkpoints, by the service's names for them.
std::map<std::string, std::filesystem::path> peer_models() {
  std::map<std::string, std::filesystem::path> out;
  std::ifstream in(VELUNOR_BENCH_PEER_MODELS);
  for (std::string name, folder; in >> name >> folder;) out[name] = folder;
  return out;
}

// The peer's converted checkpoint of the model; none, the benchmark
// skipped, when there is none.
std::optional<std::filesystem::path> peer_checkpoint(benchmark::State& state, const std::string& name) {
  const auto peers = peer_models();
  const auto peer = peers.find(name);
  if (peer != peers.end()) return peer->second;
  state.SkipWithError("no converted checkpoint for the peer");
  return std::nullopt;
}

void write_wav(const std::filesystem::path& file, const std::vector<std::int16_t>& samples) {
  std::ofstream out(file, std::ios::binary);
  const auto put = [&](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>(value >> (8 * i) & 0xff));
  };
  const auto data = static_cast<std::uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  put(36 + data, 4);
  out.write("WAVEfmt ", 8);
  put(16, 4);
  put(1, 2);
  put(1, 2);
  put(16000, 4);
  put(32000, 4);
  put(2, 2);
  put(16, 2);
  out.write("data", 4);
  put(data, 4);
  out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(data));
}

// The messages of about that many seconds as WAV files, for the peer to
// read the very samples the engine hears.
std::vector<std::filesystem::path> message_files(double seconds, const std::vector<std::vector<std::int16_t>>& chosen) {
  const auto folder = std::filesystem::temp_directory_path() / ("velunor-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::vector<std::filesystem::path> files;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    files.push_back(folder / (std::to_string(static_cast<int>(seconds)) + "s-" + std::to_string(i) + ".wav"));
    write_wav(files.back(), chosen[i]);
  }
  return files;
}

// What the peer made of one file: its fastest run's time, in
// milliseconds, the processor time its process spent over that run (every
// thread's), and its text.
struct PeerTranscript {
  double ms = 0;
  double cpu_ms = 0;
  std::string text;
};

// The peer's fastest run of `runs` over each file; nothing when it could
// not be run.
std::vector<PeerTranscript> peer_transcripts(const std::filesystem::path& model, int runs,
                                             const std::vector<std::filesystem::path>& files, int beam = 1) {
  std::string command = std::string(VELUNOR_BENCH_PEER_PYTHON) + " " + VELUNOR_BENCH_PEER_SCRIPT + " '" +
                        model.string() + "' int8 " + std::to_string(whisper_threads()) + " " + std::to_string(runs);
  if (beam > 1) command += " --beam=" + std::to_string(beam);
  command += " --cpu";
  for (const auto& file : files) command += " '" + file.string() + "'";
  std::vector<PeerTranscript> out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const auto tab = text.find('\t');
    const auto second = tab == std::string::npos ? tab : text.find('\t', tab + 1);
    if (second == std::string::npos) continue;
    out.push_back(
        {std::stod(text.substr(0, tab)), std::stod(text.substr(tab + 1, second - tab - 1)), text.substr(second + 1)});
  }
  if (pclose(pipe) != 0 || out.size() != files.size()) out.clear();
  return out;
}

// The engine's fastest time of `runs` for one message in one pass, as the
// recogniser's final pass spends it: the features over the audio and the
// silence the encoder hears after it, the encoder and greedy decoding.
std::pair<double, std::string> engine_transcript(const recognition::WhisperModel& model,
                                                 const std::vector<std::int16_t>& samples, int runs,
                                                 bool whole_window) {
  double best = 1e300;
  std::string text;
  for (int run = 0; run < runs; ++run) {
    const auto began = std::chrono::steady_clock::now();
    const auto part = std::span(samples).first(std::min(samples.size(), recognition::kWindowSamples));
    const auto features = recognition::log_mel(recognition::unit_samples(part), model.settings().mels,
                                               recognition::encoder_samples(part.size(), whole_window));
    const auto tokens = model.transcribe(features);
    text = model.tokenizer().decode(tokens);
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
  }
  return {best, text};
}

// One message after another, on the same threads: the service's engine
// and CTranslate2's int8 one (faster-whisper, greedy, in a process of its
// own) on the same checkpoint and the same samples; each message's
// fastest of three runs, the mean over the messages.
void EngineBesidePeer(benchmark::State& state, const std::string& name, double seconds) {
  const auto peer = peer_checkpoint(state, name);
  if (!peer) return;
  auto chosen = messages(seconds);
  if (chosen.size() > 8) chosen.resize(8);
  const auto files = message_files(seconds, chosen);
  const auto& engine = *model(name);
  const auto& single = *model(name, recognition::Products::single_precision);
  for (auto _ : state) {
    const auto theirs = peer_transcripts(*peer, 3, files);
    if (theirs.empty()) {
      state.SkipWithError("the peer did not run");
      return;
    }
    double ours_ms = 0, theirs_ms = 0, whole_ms = 0, single_ms = 0;
    std::size_t ours_edits = 0, theirs_edits = 0, words = 0;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      const auto ours = engine_transcript(engine, chosen[i], 3, false);
      const auto whole = engine_transcript(single, chosen[i], 1, true);
      ours_ms += ours.first;
      whole_ms += whole.first;
      single_ms += engine_transcript(single, chosen[i], 3, false).first;
      theirs_ms += theirs[i].ms;
      // The words of the engine's one pass over the whole window are the
      // reference the others are held to here.
      const auto expected = normalised_words(whole.second);
      ours_edits += edit_distance(expected, normalised_words(ours.second));
      theirs_edits += edit_distance(expected, normalised_words(theirs[i].text));
      words += expected.size();
    }
    const auto count = static_cast<double>(chosen.size());
    state.counters["engine_ms"] = ours_ms / count;
    state.counters["engine_whole_window_ms"] = whole_ms / count;
    state.counters["engine_single_precision_ms"] = single_ms / count;
    state.counters["ct2_int8_ms"] = theirs_ms / count;
    state.counters["ratio"] = ours_ms / theirs_ms;
    state.counters["engine_vs_window_diff_pct"] = 100.0 * static_cast<double>(ours_edits) / static_cast<double>(words);
    state.counters["ct2_vs_window_diff_pct"] = 100.0 * static_cast<double>(theirs_edits) / static_cast<double>(words);
  }
  for (const auto& file : files) std::filesystem::remove(file);
}

// The peer's word error rate over the corpus in one voice, each sentence
// transcribed in one pass, beside the service's (WordErrorRate).
void PeerWordErrorRate(benchmark::State& state, const std::string& name, const std::string& voice, int beam) {
  const auto peer = peer_checkpoint(state, name);
  if (!peer) return;
  const auto corpus = sentences();
  std::vector<std::filesystem::path> files;
  for (std::size_t n = 1; n <= corpus.size(); ++n)
    files.push_back(std::filesystem::path(VELUNOR_BENCH_SPEECH) / voice / (std::to_string(n) + ".wav"));
  for (auto _ : state) {
    const auto theirs = peer_transcripts(*peer, 1, files, beam);
    if (theirs.empty()) {
      state.SkipWithError("the peer did not run");
      return;
    }
    std::size_t edits = 0, words = 0, wrong = 0;
    for (std::size_t n = 0; n < corpus.size(); ++n) {
      const auto expected = normalised_words(corpus[n]);
      const auto distance = edit_distance(expected, normalised_words(theirs[n].text));
      edits += distance;
      wrong += distance > 0 ? 1 : 0;
      words += expected.size();
    }
    state.counters["wer_pct"] = 100.0 * static_cast<double>(edits) / static_cast<double>(words);
    state.counters["ser_pct"] = 100.0 * static_cast<double>(wrong) / static_cast<double>(corpus.size());
  }
}

// Long dictations said as one phrase: the corpus's sentences one after
// another with 30 ms between them, too short a pause to end a phrase,
// about `seconds` each, four a voice (a person who dictates a message in
// one breath gives the recogniser the same), and the commands' dictations
// three at a time.
std::vector<LongDictation> long_dictations(double seconds) {
  std::vector<LongDictation> out;
  // The commands' dictations, three at a time, joined from their pieces
  // with 30 ms between them and with a person's pause before each command.
  const auto commands = lines_of(VELUNOR_BENCH_COMMAND_SENTENCES);
  const auto pieces = std::filesystem::path(VELUNOR_BENCH_SPEECH) / "commands" / "pieces";
  for (const auto& voice : kVoices)
    for (const bool paused : {false, true})
      for (std::size_t first = 1; first + 2 <= commands.size(); first += 3) {
        LongDictation dictation;
        for (auto n = first; n < first + 3; ++n) {
          const auto spoken = velunor::service::bench::joined_pieces(pieces, voice, n, paused);
          dictation.audio.insert(dictation.audio.end(), spoken.begin(), spoken.end());
          dictation.audio.resize(dictation.audio.size() + 16000 * 3 / 100, 0);
          dictation.sentences.push_back(commands[n - 1]);
        }
        out.push_back(std::move(dictation));
      }
  for (const auto& voice : kVoices) {
    std::size_t next = 1;
    for (std::size_t made = 0; made < 4; ++made) {
      auto dictation = joined_sentences(voice, next, seconds);
      if (dictation.audio.size() < seconds * 16000) break;
      out.push_back(std::move(dictation));
    }
  }
  return out;
}

// Whether a sentence was left out of the text: fewer than half of its words
// of four letters or more are among the text's words.
bool dropped(const std::string& sentence, const std::vector<std::string>& written) {
  std::size_t words = 0, found = 0;
  for (const auto& word : normalised_words(sentence)) {
    if (word.size() < 4) continue;
    ++words;
    found += std::find(written.begin(), written.end(), word) != written.end() ? 1 : 0;
  }
  return words > 0 && 2 * found < words;
}

// Over the long dictations in the four voices: the words wrong and the
// sentences dropped by the recogniser as a live session hears them with a
// decoding, and by the peer (CTranslate2 int8, over each dictation whole)
// with greedy search and with a beam of five, in the same run (beside the
// default decoding only).
void LongDictations(benchmark::State& state, const std::string& name, const std::string& decoding) {
  auto made = factory(name, false, recognition::Products::eight_bit, decoding)();
  if (!made) {
    state.SkipWithError(made.error().c_str());
    return;
  }
  // The commands before, as the live channel gives them.
  (*made)->expect(velunor::service::text::spoken_commands());
  const auto dictations = long_dictations(15);
  const bool verbose = std::getenv("VELUNOR_BENCH_VERBOSE") != nullptr;
  const auto peers = peer_models();
  const auto peer = peers.find(name);
  for (auto _ : state) {
    std::size_t edits = 0, words = 0, sentences_said = 0, sentences_dropped = 0;
    std::vector<std::string> texts;
    for (const auto& dictation : dictations) texts.push_back(transcribe(**made, dictation.audio));
    const auto count = [&](const std::vector<std::string>& heard, std::size_t& e, std::size_t& d) {
      for (std::size_t i = 0; i < dictations.size(); ++i) {
        std::string said;
        for (const auto& sentence : dictations[i].sentences) said += sentence + " ";
        const auto expected = normalised_words(said);
        const auto written = normalised_words(heard[i]);
        e += edit_distance(expected, written);
        for (const auto& sentence : dictations[i].sentences) d += dropped(sentence, written) ? 1 : 0;
      }
    };
    count(texts, edits, sentences_dropped);
    for (const auto& dictation : dictations) {
      std::string said;
      for (const auto& sentence : dictation.sentences) said += sentence + " ";
      words += normalised_words(said).size();
      sentences_said += dictation.sentences.size();
    }
    if (verbose)
      for (std::size_t i = 0; i < dictations.size(); ++i) {
        std::fprintf(stderr, "%s/%s: %s\n", name.c_str(), decoding.c_str(), texts[i].c_str());
        for (const auto& sentence : dictations[i].sentences)
          if (dropped(sentence, normalised_words(texts[i]))) std::fprintf(stderr, "  dropped: %s\n", sentence.c_str());
      }
    state.counters["dictations"] = static_cast<double>(dictations.size());
    state.counters["sentences"] = static_cast<double>(sentences_said);
    state.counters["wer_pct"] = 100.0 * static_cast<double>(edits) / static_cast<double>(words);
    state.counters["sentences_dropped"] = static_cast<double>(sentences_dropped);
    // The peer once, beside the default.
    if (peer == peers.end() || decoding != "default") continue;
    std::vector<std::vector<std::int16_t>> audio;
    for (const auto& dictation : dictations) audio.push_back(dictation.audio);
    const auto files = message_files(15, audio);
    for (const int beam : {1, 5}) {
      const auto theirs = peer_transcripts(peer->second, 1, files, beam);
      if (theirs.empty()) continue;
      std::vector<std::string> heard;
      for (const auto& one : theirs) heard.push_back(one.text);
      std::size_t e = 0, d = 0;
      count(heard, e, d);
      const auto label = std::string(beam == 1 ? "ct2_greedy" : "ct2_beam5");
      state.counters[label + "_wer_pct"] = 100.0 * static_cast<double>(e) / static_cast<double>(words);
      state.counters[label + "_sentences_dropped"] = static_cast<double>(d);
    }
    for (const auto& file : files) std::filesystem::remove(file);
  }
}

// --- a noisy room, a far microphone, a long pause --------------------------

// The conditions a dictation is heard in, beside the clean speech: white
// noise and other voices' babble at 10 and 5 dB under the speech's active
// level, the voice 20 and 30 dB down (a microphone across a room), and two
// sentences with 4 s of a quiet room's floor (-65 dBFS) between them.
const std::vector<std::string> kConditions{"clean",      "white-10dB", "white-5dB", "babble-10dB",
                                           "babble-5dB", "far-20dB",   "far-30dB",  "long-pause"};

// The sentences the conditions are heard over: the first of the corpus,
// in Festival's voice, as many as keep the run within minutes.
constexpr std::size_t kConditionSentences = 50;

// One dictation in a condition: its audio and what it says.
struct HeardIn {
  std::vector<std::int16_t> audio;
  std::string said;
};

std::vector<HeardIn> in_condition(const std::string& condition) {
  namespace testing = velunor::service::testing;
  const auto corpus = sentences();
  std::vector<HeardIn> out;
  const auto count = std::min(kConditionSentences, corpus.size());
  if (condition == "long-pause") {
    for (std::size_t n = 1; n + 1 <= count; n += 2) {
      auto audio = utterance("festival", n);
      const auto floor = testing::white_noise(4 * 16000, static_cast<std::uint32_t>(n));
      const double scale = std::pow(10.0, -65.0 / 20.0) * 32768.0;
      for (const auto value : floor) audio.push_back(static_cast<std::int16_t>(std::lround(scale * value)));
      const auto& second = utterance("festival", n + 1);
      audio.insert(audio.end(), second.begin(), second.end());
      out.push_back({std::move(audio), corpus[n - 1] + " " + corpus[n]});
    }
    return out;
  }
  for (std::size_t n = 1; n <= count; ++n) {
    const auto& speech = utterance("festival", n);
    HeardIn heard{{}, corpus[n - 1]};
    const auto snr = condition.ends_with("-5dB") ? 5.0 : 10.0;
    if (condition.starts_with("white")) {
      heard.audio =
          testing::with_noise(speech, testing::white_noise(speech.size(), static_cast<std::uint32_t>(n)), snr);
    } else if (condition.starts_with("babble")) {
      // Three other sentences in Piper's three voices at once.
      std::vector<std::vector<std::int16_t>> others;
      for (std::size_t v = 1; v < kVoices.size(); ++v)
        others.push_back(utterance(kVoices[v], (n + 10 * v) % corpus.size() + 1));
      heard.audio = testing::with_noise(speech, testing::babble(others), snr);
    } else if (condition.starts_with("far")) {
      heard.audio = testing::with_gain(speech, condition == "far-20dB" ? -20.0 : -30.0);
    } else {
      heard.audio = speech;
    }
    out.push_back(std::move(heard));
  }
  return out;
}

// The dictations as WAV files, for the peer.
std::vector<std::filesystem::path> heard_files(const std::vector<HeardIn>& heard_in) {
  std::vector<std::vector<std::int16_t>> audio;
  for (const auto& one : heard_in) audio.push_back(one.audio);
  return message_files(0, audio);
}

// The words wrong in a condition: the recogniser as a live session hears
// it, phrase by phrase, and in the same run the peer with its defaults
// (CTranslate2 int8, a beam of five and its fallback, each dictation in one
// pass).
void WordsInCondition(benchmark::State& state, const std::string& name, const std::string& condition) {
  auto made = factory(name)();
  if (!made) {
    state.SkipWithError(made.error().c_str());
    return;
  }
  const auto heard_in = in_condition(condition);
  const bool verbose = std::getenv("VELUNOR_BENCH_VERBOSE") != nullptr;
  const auto peers = peer_models();
  const auto peer = peers.find(name);
  const auto files = heard_files(heard_in);
  for (auto _ : state) {
    std::size_t edits = 0, words = 0, wrong = 0;
    for (const auto& one : heard_in) {
      const auto text = transcribe(**made, one.audio);
      const auto expected = normalised_words(one.said);
      const auto distance = edit_distance(expected, normalised_words(text));
      if (verbose && distance > 0) std::fprintf(stderr, "%s/%s: %s\n", name.c_str(), condition.c_str(), text.c_str());
      edits += distance;
      words += expected.size();
      wrong += distance > 0 ? 1 : 0;
    }
    state.counters["dictations"] = static_cast<double>(heard_in.size());
    state.counters["wer_pct"] = 100.0 * static_cast<double>(edits) / static_cast<double>(words);
    state.counters["wrong"] = static_cast<double>(wrong);
    if (peer == peers.end()) continue;
    const auto theirs = peer_transcripts(peer->second, 1, files, 5);
    if (theirs.empty()) continue;
    std::size_t their_edits = 0, their_wrong = 0;
    for (std::size_t i = 0; i < heard_in.size(); ++i) {
      const auto distance = edit_distance(normalised_words(heard_in[i].said), normalised_words(theirs[i].text));
      if (verbose && distance > 0)
        std::fprintf(stderr, "peer %s/%s: %s\n", name.c_str(), condition.c_str(), theirs[i].text.c_str());
      their_edits += distance;
      their_wrong += distance > 0 ? 1 : 0;
    }
    state.counters["ct2_wer_pct"] = 100.0 * static_cast<double>(their_edits) / static_cast<double>(words);
    state.counters["ct2_wrong"] = static_cast<double>(their_wrong);
  }
  for (const auto& file : files) std::filesystem::remove(file);
}

// Two-word commands ("side left", "back right") in a noisy room, as a
// person holds the key around them: 1.5 s of the room before the command
// and 2.5 s after it, white noise 10 dB under the voice's active level,
// three noises for each of the six commands in each voice, fed in the
// live channel's 100 ms frames with a partial every half second; in the
// same run the peer with its defaults over the same audio. How many were
// written with more words than said, and how many with the command's words
// exactly.
void CommandsInNoise(benchmark::State& state, const std::string& name) {
  namespace testing = velunor::service::testing;
  auto made = factory(name)();
  if (!made) {
    state.SkipWithError(made.error().c_str());
    return;
  }
  const auto commands = lines_of(VELUNOR_BENCH_SHORT_COMMAND_SENTENCES);
  std::vector<HeardIn> heard_in;
  for (const auto& voice : kVoices)
    for (std::size_t n = 1; n <= commands.size(); ++n) {
      const auto& spoken = utterance("short_commands/" + voice, n);
      std::vector<std::int16_t> held(16000 * 3 / 2, 0);
      held.insert(held.end(), spoken.begin(), spoken.end());
      held.resize(held.size() + 16000 * 5 / 2, 0);
      for (const std::uint32_t seed : {1U, 2U, 3U})
        heard_in.push_back({testing::with_noise(held, testing::white_noise(held.size(), seed), 10.0), commands[n - 1]});
    }
  const bool verbose = std::getenv("VELUNOR_BENCH_VERBOSE") != nullptr;
  const auto peers = peer_models();
  const auto peer = peers.find(name);
  const auto files = heard_files(heard_in);
  const auto count = [&](const std::vector<std::string>& texts, const std::string& label) {
    std::size_t more = 0, exact = 0;
    for (std::size_t i = 0; i < heard_in.size(); ++i) {
      const auto said = normalised_words(heard_in[i].said);
      const auto written = normalised_words(texts[i]);
      more += written.size() > said.size() ? 1 : 0;
      exact += written == said ? 1 : 0;
      if (verbose && written != said)
        std::fprintf(stderr, "%s %s: %s\n", label.c_str(), name.c_str(), texts[i].c_str());
    }
    state.counters[label + "more_words"] = static_cast<double>(more);
    state.counters[label + "exact"] = static_cast<double>(exact);
  };
  for (auto _ : state) {
    std::vector<std::string> texts;
    for (const auto& one : heard_in) {
      auto& recogniser = **made;
      recogniser.begin();
      for (std::size_t at = 0, frame = 0; at < one.audio.size(); at += 1600, ++frame) {
        recogniser.accept(std::span(one.audio).subspan(at, std::min<std::size_t>(1600, one.audio.size() - at)));
        if (frame % 5 == 4) benchmark::DoNotOptimize(recogniser.partial());
      }
      recogniser.hurry();
      texts.push_back(recogniser.finish());
    }
    state.counters["commands"] = static_cast<double>(heard_in.size());
    count(texts, "");
    if (peer == peers.end()) continue;
    const auto theirs = peer_transcripts(peer->second, 1, files, 5);
    if (theirs.empty()) continue;
    std::vector<std::string> their_texts;
    for (const auto& one : theirs) their_texts.push_back(one.text);
    count(their_texts, "ct2_");
  }
  for (const auto& file : files) std::filesystem::remove(file);
}

// --- a long message's cost --------------------------------------------------

// The process's processor time so far (every thread's), in milliseconds.
double process_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// A message of about `seconds` heard as the live channel hears audio that
// comes faster than it is spoken (its 100 ms frames handed to the
// session's lease at once, a partial asked for at most every 200 ms, as
// the channel asks), beside the peer over the same audio with its defaults
// and greedily: each one's wall and processor time, the mean over `most`
// messages at the most, and their ratios; the processor time of the
// recogniser's finish, what was left at the release; and each one's words
// wrong.
void MessageCost(benchmark::State& state, const std::string& name, double seconds, std::size_t most) {
  const auto peer = peer_checkpoint(state, name);
  if (!peer) return;
  std::vector<std::string> said;
  auto chosen = messages(seconds, &said);
  if (chosen.size() > most) chosen.resize(most);
  said.resize(chosen.size());
  const auto files = message_files(seconds, chosen);
  live::DecoderPool pool(factory(name), 1);
  const bool verbose = std::getenv("VELUNOR_BENCH_VERBOSE") != nullptr;
  std::size_t words = 0;
  for (const auto& one : said) words += normalised_words(one).size();
  const auto edits = [&](std::size_t i, const std::string& text, const char* who) {
    const auto distance = edit_distance(normalised_words(said[i]), normalised_words(text));
    if (verbose) std::fprintf(stderr, "%s %s/%gs %zu: %s\n", who, name.c_str(), seconds, distance, text.c_str());
    return distance;
  };
  for (auto _ : state) {
    double ours_ms = 0, ours_cpu_ms = 0, finish_cpu_ms = 0;
    std::size_t ours_edits = 0;
    std::size_t index = 0;
    for (const auto& message : chosen) {
      pool.wait_idle(std::chrono::seconds(60));
      auto acquired = pool.acquire();
      if (!acquired) {
        state.SkipWithError(pool.last_failure().c_str());
        return;
      }
      auto lease = std::move(*acquired);
      const auto began = std::chrono::steady_clock::now();
      const auto began_cpu = process_cpu_ms();
      lease->run([](recognition::Recogniser& r) { r.begin(); });
      // Every frame handed over at once, as the live channel hands over
      // audio that comes faster than it is spoken, a partial asked for
      // at most every 200 ms.
      auto last_partial = std::make_shared<std::chrono::steady_clock::time_point>();
      for (std::size_t at = 0; at < message.size(); at += 1600) {
        const auto frame = std::min<std::size_t>(1600, message.size() - at);
        lease->run(
            [&message, at, frame, last_partial](recognition::Recogniser& r) {
              r.accept(std::span(message).subspan(at, frame));
              const auto now = std::chrono::steady_clock::now();
              if (*last_partial != std::chrono::steady_clock::time_point{} &&
                  now - *last_partial < recognition::kPartialInterval)
                return;
              benchmark::DoNotOptimize(r.partial());
              *last_partial = now;
            },
            frame);
      }
      std::promise<double> finishing;
      std::string text;
      lease->run([&](recognition::Recogniser& r) {
        const auto before = process_cpu_ms();
        text = r.finish();
        finishing.set_value(process_cpu_ms() - before);
      });
      finish_cpu_ms += finishing.get_future().get();
      ours_edits += edits(index++, text, "engine");
      ours_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
      ours_cpu_ms += process_cpu_ms() - began_cpu;
    }
    double theirs_ms = 0, theirs_cpu_ms = 0;
    for (const int beam : {5, 1}) {
      const auto theirs = peer_transcripts(*peer, 1, files, beam);
      if (theirs.empty()) {
        state.SkipWithError("the peer did not run");
        return;
      }
      double ms = 0, cpu_ms = 0;
      std::size_t their_edits = 0;
      for (std::size_t i = 0; i < theirs.size(); ++i) {
        ms += theirs[i].ms;
        cpu_ms += theirs[i].cpu_ms;
        their_edits += edits(i, theirs[i].text, beam == 5 ? "ct2" : "ct2_greedy");
      }
      const auto label = std::string(beam == 5 ? "ct2" : "ct2_greedy");
      state.counters[label + "_wer_pct"] = 100.0 * static_cast<double>(their_edits) / static_cast<double>(words);
      state.counters[label + "_ms"] = ms / static_cast<double>(chosen.size());
      state.counters[label + "_cpu_ms"] = cpu_ms / static_cast<double>(chosen.size());
      if (beam == 5) {
        theirs_ms = ms;
        theirs_cpu_ms = cpu_ms;
      } else {
        state.counters["ratio_greedy"] = ours_ms / ms;
        state.counters["cpu_ratio_greedy"] = ours_cpu_ms / cpu_ms;
      }
    }
    const auto count = static_cast<double>(chosen.size());
    state.counters["messages"] = count;
    state.counters["seconds"] = static_cast<double>(chosen.front().size()) / 16000.0;
    state.counters["engine_ms"] = ours_ms / count;
    state.counters["engine_cpu_ms"] = ours_cpu_ms / count;
    state.counters["engine_finish_cpu_ms"] = finish_cpu_ms / count;
    state.counters["wer_pct"] = 100.0 * static_cast<double>(ours_edits) / static_cast<double>(words);
    state.counters["ratio"] = ours_ms / theirs_ms;
    state.counters["cpu_ratio"] = ours_cpu_ms / theirs_cpu_ms;
  }
  for (const auto& file : files) std::filesystem::remove(file);
}

const bool registered = [] {
  std::vector<std::string> recognisers{"pocketsphinx"};
  for (const auto& [name, folder] : model_folders()) recognisers.push_back(name);
  std::vector<std::string> every_voice = kVoices;
  every_voice.insert(every_voice.end(), kUnheardVoices.begin(), kUnheardVoices.end());
  for (const auto& recogniser : recognisers) {
    for (const auto& voice : every_voice)
      benchmark::RegisterBenchmark(("WordErrorRate/" + recogniser + "/" + voice).c_str(), WordErrorRate, recogniser,
                                   voice, false, recognition::Products::eight_bit, std::string("default"))
          ->Unit(benchmark::kSecond)
          ->Iterations(1);
  }
  // The greedy pass alone, as each phrase was decoded before the fallback;
  // the greedy pass with the fallback, and a beam of five with it.
  for (const auto& [label, decoding] :
       {std::pair{"Greedy", "greedy"}, std::pair{"Fallback", "fallback"}, std::pair{"Beam", "beam"}})
    for (const auto& [name, folder] : model_folders())
      for (const auto& voice : kVoices)
        benchmark::RegisterBenchmark(("WordErrorRate" + std::string(label) + "/" + name + "/" + voice).c_str(),
                                     WordErrorRate, name, voice, false, recognition::Products::eight_bit,
                                     std::string(decoding))
            ->Unit(benchmark::kSecond)
            ->Iterations(1);
  for (const auto& [name, folder] : model_folders())
    for (const auto& voice : kVoices)
      benchmark::RegisterBenchmark(("WordErrorRateSinglePrecision/" + name + "/" + voice).c_str(), WordErrorRate, name,
                                   voice, false, recognition::Products::single_precision, std::string("default"))
          ->Unit(benchmark::kSecond)
          ->Iterations(1);
  for (const auto& recogniser : recognisers)
    for (const auto& voice : kVoices)
      for (const bool prompted : {false, true}) {
        if (prompted && recogniser == "pocketsphinx") continue;
        const auto name = "UserWords/" + recogniser + "/" + voice + (prompted ? "/prompted" : "/unprompted");
        benchmark::RegisterBenchmark(name.c_str(), UserWords, recogniser, voice, prompted)
            ->Unit(benchmark::kSecond)
            ->Iterations(1);
      }
  for (const auto& [name, folder] : model_folders()) {
    for (const auto& voice : {std::string("festival"), std::string("en_US-john-medium")})
      benchmark::RegisterBenchmark(("WordErrorRateWholeWindow/" + name + "/" + voice).c_str(), WordErrorRate, name,
                                   voice, true, recognition::Products::single_precision, std::string("default"))
          ->Unit(benchmark::kSecond)
          ->Iterations(1);
  }
  for (const auto& recogniser : recognisers) {
    for (const double seconds : {3.0, 20.0})
      for (const auto held_after : {std::chrono::milliseconds(0), std::chrono::milliseconds(300)}) {
        const auto name = "ReleaseToFinalTranscript/" + recogniser + "/" + std::to_string(static_cast<int>(seconds)) +
                          "s" + (held_after.count() > 0 ? "+" + std::to_string(held_after.count()) + "ms" : "");
        benchmark::RegisterBenchmark(name.c_str(), ReleaseToFinalTranscript, recogniser, seconds, held_after,
                                     std::string("default"))
            ->Unit(benchmark::kMillisecond)
            ->Iterations(seconds > 5 ? 6 : 12)
            ->UseRealTime();
      }
  }
  // Each decoding's wait beside the default's.
  for (const auto& [name, folder] : model_folders())
    for (const auto* decoding : {"greedy", "fallback", "beam"})
      for (const double seconds : {3.0, 20.0}) {
        const auto label =
            "ReleaseToFinalTranscript/" + name + "/" + std::to_string(static_cast<int>(seconds)) + "s/" + decoding;
        benchmark::RegisterBenchmark(label.c_str(), ReleaseToFinalTranscript, name, seconds,
                                     std::chrono::milliseconds(0), std::string(decoding))
            ->Unit(benchmark::kMillisecond)
            ->Iterations(seconds > 5 ? 6 : 12)
            ->UseRealTime();
      }
  {
    // As many sessions as cores, and fewer and more beside them.
    const int cores = recognition::usable_cores();
    std::vector<int> counts{1, 2, 4, 8, cores, cores * 3 / 2};
    std::sort(counts.begin(), counts.end());
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    for (const auto& [name, folder] : model_folders())
      for (const int sessions : counts)
        for (const double seconds : {20.0, 3.0})
          benchmark::RegisterBenchmark(
              ("SessionsHeldAtRealTime/" + name + "/" + std::to_string(sessions) + (seconds < 5 ? "/3s" : "")).c_str(),
              SessionsHeldAtRealTime, name, sessions, seconds)
              ->Unit(benchmark::kMillisecond)
              ->Iterations(1)
              ->UseRealTime();
  }
  for (const auto& recogniser : recognisers)
    benchmark::RegisterBenchmark(("FinalPassOfAPhrase/" + recogniser).c_str(), FinalPassOfAPhrase, recogniser,
                                 recognition::Products::eight_bit)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10)
        ->UseRealTime();
  for (const auto& [name, folder] : model_folders())
    benchmark::RegisterBenchmark(("FinalPassOfAPhrase/" + name + "/single-precision").c_str(), FinalPassOfAPhrase, name,
                                 recognition::Products::single_precision)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10)
        ->UseRealTime();
  for (const auto& [name, folder] : model_folders())
    benchmark::RegisterBenchmark(("ModelMemory/" + name).c_str(), ModelMemory, name, std::string("default"), false)
        ->Iterations(1);
  // A beam's ways each hold their tokens' keys and values: its memory
  // beside the default's over the same phrase.
  for (const auto& [name, folder] : model_folders())
    for (const auto* decoding : {"default", "beam"})
      benchmark::RegisterBenchmark(("ModelMemory/" + name + "/15s-phrase/" + decoding).c_str(), ModelMemory, name,
                                   std::string(decoding), true)
          ->Iterations(1);
  for (const auto& [name, folder] : model_folders())
    for (const auto* decoding : {"greedy", "fallback", "beam", "default"})
      benchmark::RegisterBenchmark(("LongDictations/" + name + "/" + decoding).c_str(), LongDictations, name,
                                   std::string(decoding))
          ->Unit(benchmark::kSecond)
          ->Iterations(1);
  for (const auto& [name, folder] : peer_models()) {
    for (const double seconds : {3.0, 20.0})
      benchmark::RegisterBenchmark(
          ("EngineBesidePeer/" + name + "/" + std::to_string(static_cast<int>(seconds)) + "s").c_str(),
          EngineBesidePeer, name, seconds)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1)
          ->UseRealTime();
    for (const auto& condition : kConditions)
      benchmark::RegisterBenchmark(("WordsInCondition/" + name + "/" + condition).c_str(), WordsInCondition, name,
                                   condition)
          ->Unit(benchmark::kSecond)
          ->Iterations(1);
    benchmark::RegisterBenchmark(("CommandsInNoise/" + name).c_str(), CommandsInNoise, name)
        ->Unit(benchmark::kSecond)
        ->Iterations(1);
    // Four messages of each length, and for their words every one the
    // corpus makes.
    for (const std::size_t most : {std::size_t{4}, std::size_t{20}})
      for (const double seconds : {3.0, 16.0, 60.0})
        benchmark::RegisterBenchmark(
            ("MessageCost/" + name + "/" + std::to_string(static_cast<int>(seconds)) + "s" + (most > 4 ? "/all" : ""))
                .c_str(),
            MessageCost, name, seconds, most)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();
    for (const int beam : {1, 5})
      for (const auto& voice : kVoices)
        benchmark::RegisterBenchmark(("PeerWordErrorRate/" + name + "/" + voice + (beam > 1 ? "/beam5" : "")).c_str(),
                                     PeerWordErrorRate, name, voice, beam)
            ->Unit(benchmark::kSecond)
            ->Iterations(1);
  }
  return true;
}();

}  // namespace
