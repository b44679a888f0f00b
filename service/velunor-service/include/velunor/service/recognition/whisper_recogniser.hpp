#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/service/recognition/recogniser.hpp"

namespace velunor::service::recognition {

class WhisperModel;

// The model the service fetches when none is given.
inline constexpr std::string_view kDefaultWhisperModel = "openai/whisper-base.en";

// The model's compute threads on `cores` cores: one a core, at most four
// (past that the small models' products gain little). With busy processes
// beside it the model gets a share of the cores by its threads' count: on
// four cores with four busy loops four threads wrote a 3 s message's
// words 60 to 118 ms after the release, two threads 155 to 165 ms, and they
// kept as many sessions at their speakers' pace.
int compute_threads(int cores) noexcept;

// How many transcriptions the speech model runs at once on `cores` cores:
// each runs on its session's thread, which the model's compute threads
// help, so that these and the model's threads are about one a core, and
// two at least. The others wait for one of them to end; a partial is left
// out rather than wait, and gives its room up to a phrase's pass that
// waits. Each holds the decoder's keys and values over the encoder's
// window (18 MB with base.en), and half as many the encoder's activations:
// with eight dictations at once on eight cores, five rather than eight
// held the process at 430 MB rather than 449 at its peak, and the
// sessions kept pace as well.
int transcriptions_at_once(int cores) noexcept;

// The arithmetic of the speech model's matrix products.
enum class Products : std::uint8_t {
  // 8-bit weights by rows; the activations of a product of many rows as
  // 7-bit codes by rows, a single row's as they are. On AVX2 without 8-bit
  // dot products (no VNNI) about twice as fast as single precision, and a
  // single row's product reads a quarter of the bytes.
  eight_bit,
  // Single precision throughout, as the model was published: the
  // reference implementation's tokens.
  single_precision,
};

// How the speech model chooses the tokens of a phrase's words: the likeliest
// each time (greedy), and when that pass fails, as the model's reference
// implementation judges one, again at each of the `fallback` temperatures
// in turn, each token drawn by the model's shares made that much flatter,
// until a pass does not fail. A pass fails when its text says the same
// words over and over (its bytes compress more than `most_compression`
// times: "best regards, comma, comma, comma, ...") or the model was unsure
// of it (the mean log share of its tokens, its end included, below
// `least_log_probability`). When every pass fails, the first pass's words
// are kept up to where they begin to repeat (or, when it ended too soon,
// those of the pass made again held from ending). The draws are the same
// every time: the same audio gives the same words. No fallback is the greedy pass alone. A
// partial is always the greedy pass: the next one replaces it.
//
// With a `beam` of more than one, the first pass is a beam search rather
// than the greedy one: that many ways through the model are kept at each
// token, the likeliest by the sum of their tokens' log shares, until as
// many have ended; of those, the one whose mean log share a token is
// highest is the pass. A pass too short for its speech is made again
// greedily, held from ending, before the draws.
struct WhisperDecoding {
  std::size_t beam = 1;
  std::vector<float> fallback{0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
  double most_compression = 2.4;
  double least_log_probability = -1.0;
};

// How the speech model recognises.
struct WhisperChoice {
  // The model's folder (its weights, configuration and tokenizer files).
  std::filesystem::path folder;
  // The model's compute threads, the calling one's included, which every
  // session's transcriptions share.
  int threads = 4;
  // Runs the encoder over a whole 30 s window, as the model was trained,
  // rather than over the audio and the silence after it (half the window
  // at least).
  bool whole_window = false;
  Products products = Products::eight_bit;
  WhisperDecoding decoding{};
  // The clock by which a recogniser tells whether it is behind the speaker
  // (and then leaves out partials): a test's own, where the machine's
  // speed must not change what is transcribed.
  std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };
};

// Recognisers that share one model: the first of them made loads it (on
// the decoder pool's worker, never the server's thread), and the others
// take it; each keeps its own audio and features, and transcribes in the
// model's rooms.
RecogniserFactory whisper_recognisers(WhisperChoice choice);

// The same over a model already loaded.
RecogniserFactory whisper_recognisers(std::shared_ptr<const WhisperModel> model, WhisperChoice choice);

// The samples the encoder runs over for `samples` of audio: the whole
// window, or the audio, a second of silence and at least half the window,
// in whole encoder steps.
std::size_t encoder_samples(std::size_t samples, bool whole_window);

// The BLAS the speech model's matrix products run on, as the loaded
// library names itself ("OpenBLAS 0.3.21 ...") or by its file.
std::string blas_in_use();

}  // namespace velunor::service::recognition
