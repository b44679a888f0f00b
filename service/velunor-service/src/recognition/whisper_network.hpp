#pragma once

// The speech model's network: its encoder and decoder as matrix products
// on the system's BLAS, split over the model's compute threads. What it
// writes with them (the prompt, the tokens it may not write, the draft it
// checks) is the model's to say (whisper_model.cpp).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "recognition/whisper_settings.hpp"
#include "velunor/service/recognition/whisper_recogniser.hpp"

namespace velunor::service::recognition::network {

// One weight as the mapped file holds it.
struct Weight {
  std::string name;
  std::string dtype;
  std::vector<std::int64_t> shape;
  const void* data = nullptr;
};

// Activations [rows][cols], row-major.
struct Rows {
  std::vector<float> values;
  int rows = 0;
  int cols = 0;
  void shape(int r, int c) {
    rows = r;
    cols = c;
    values.resize(static_cast<std::size_t>(r) * static_cast<std::size_t>(c));
  }
  float* row(int r) { return values.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(cols); }
  const float* row(int r) const { return values.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(cols); }
};

// One transcription's decoder state: each layer's keys and values of the
// tokens so far (`length` of them), and of the audio. The model keeps a
// few for the transcriptions it runs at once, so that their buffers
// (megabytes a layer) are allocated and cleared once, not for every
// transcription; a new transcription overwrites what it reads.
struct Cache {
  std::vector<Rows> keys, values, audio_keys, audio_values;
  int length = 0;
};

// The encoder's activations over one transcription's audio (the last of
// them its output), kept from one encoding to the next so that their
// buffers (megabytes each) are allocated once, not for every encoding:
// freed and allocated again from every session's thread, they stayed in
// the allocator's arenas of each of those threads.
struct EncoderWork {
  Rows x, h, q, k, v, attended, inner;
};

// A token the decoder chose, and the log of the share the model gave it.
struct Chosen {
  std::int32_t token = 0;
  float log_probability = 0;
};

// The encoder and decoder over the model's weights, which must outlive it.
// Every call keeps its own state, so sessions run it at once from their own
// threads; its arithmetic shares the network's compute threads.
class Network {
 public:
  // The network over the weights, its arithmetic on `threads` threads and
  // its products as `products` says; why not when a weight is missing or of
  // another shape.
  static std::expected<Network, std::string> bind(const WhisperSettings& settings, const std::vector<Weight>& weights,
                                                  int threads, Products products);
  ~Network();
  Network(Network&&) noexcept;
  Network& operator=(Network&&) noexcept;

  // The encoder's output [positions][width] for the features
  // ([mels][frames], at most two per audio position), in the work's
  // buffers; none once `abandon` (when given) says so.
  const Rows* encode(const float* features, int frames, const std::function<bool()>& abandon, EncoderWork& work) const;
  // Sets the decoder's state over the encoder's output, before any token,
  // in the cache's own buffers, with room for `tokens` tokens.
  void start(const Rows& audio, Cache& cache, int tokens) const;
  // The decoder's last state ([rows][width]) at each of the last `rows` of
  // the tokens, which follow the cache's; the cache then holds them too.
  Rows step(std::span<const std::int32_t> tokens, Cache& cache, int rows) const;
  // The token the model scores highest after one of the decoder's states,
  // of those not `banned` (one flag a token); at a `temperature` above 0,
  // one drawn by the model's shares made flatter by it, from the numbers
  // that `random` (the caller's state) goes on to give. Its log share is
  // the model's own, untempered, over the 8-bit scores of the tokens near
  // the best.
  Chosen choose_token(const float* hidden, std::span<const char> banned, float temperature,
                      std::uint64_t& random) const;
  // The `count` tokens the model scores highest after one of the
  // decoder's states, of those not `banned`, best first, each with its
  // log share as choose_token gives it.
  std::vector<Chosen> best_tokens(const float* hidden, std::span<const char> banned, std::size_t count) const;
  // One more token for each of several sequences over the same audio (the
  // `audio` cache's, which may be one of them): token i follows cache i's
  // tokens, every cache as long as the others, which then hold them too;
  // the decoder's state after each, a row each. The products run over
  // every sequence's row at once, reading the weights once.
  Rows step_each(std::span<const std::int32_t> tokens, std::span<Cache* const> caches, const Cache& audio) const;
  // Makes `to` hold `from`'s tokens' keys and values (the audio's not), in
  // buffers of the same room.
  void copy_tokens(const Cache& from, Cache& to) const;
  // Whether it reads the weight whose data is at `weight` as mapped, rather
  // than only the codes it made of it.
  bool reads(const void* weight) const;

  struct Impl;

 private:
  explicit Network(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The BLAS the matrix products run on.
std::string blas_in_use();

}  // namespace velunor::service::recognition::network
