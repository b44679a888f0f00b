#pragma once

// The speech model's network: its encoder and decoder as matrix products
// on the system's BLAS, split over the model's compute threads.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "recognition/whisper_settings.hpp"

namespace velunor::service::recognition::network {

// One weight as the mapped file holds it.
struct Weight {
  std::string name;
  std::string dtype;
  std::vector<std::int64_t> shape;
  const void* data = nullptr;
};

struct Decoding {
  std::vector<std::int32_t> prompt;
  std::vector<std::int32_t> suppressed;
  std::vector<std::int32_t> suppressed_at_start;
  std::int32_t end_of_text = 0;
  // The most tokens, the prompt's included.
  std::size_t limit = 0;
  // Tokens the transcript is expected to start with (an earlier
  // transcription of the same audio, cut shorter): they are checked all at
  // once, and those the model would have written itself are kept without a
  // step each, so the tokens written are the same as without them.
  std::vector<std::int32_t> draft;
  // When set, and it becomes true, the transcription stops and writes
  // nothing.
  const std::atomic<bool>* abandon = nullptr;
};

// The encoder and decoder over the model's weights, which must outlive it.
// Every call keeps its own state, so sessions run it at once from their own
// threads; its arithmetic shares the network's compute threads.
class Network {
 public:
  // The network over the weights, its arithmetic on `threads` threads; why
  // not when a weight is missing or of another shape.
  static std::expected<Network, std::string> bind(const WhisperSettings& settings, const std::vector<Weight>& weights,
                                                  int threads);
  ~Network();
  Network(Network&&) noexcept;
  Network& operator=(Network&&) noexcept;

  // The tokens written after the prompt for the features ([mels][frames],
  // at most two per audio position), greedily; the end of text is not among
  // them. Nothing when the decoding was abandoned.
  std::optional<std::vector<std::int32_t>> greedy(const float* features, int frames, const Decoding& decoding) const;

  struct Impl;

 private:
  explicit Network(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The BLAS the matrix products run on.
std::string blas_in_use();

}  // namespace velunor::service::recognition::network
