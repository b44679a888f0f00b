#pragma once

// The speech model's network on the tensor library. Its unit is compiled
// alone, as C++17: the library's headers do not compile as C++20 or later
// (their containers hold a type that is incomplete where a constexpr
// container would need it). So this header holds nothing newer either.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velunor::service::recognition::network {

// One weight as the mapped file holds it.
struct Weight {
  std::string name;
  std::string dtype;
  std::vector<std::int64_t> shape;
  const void* data = nullptr;
};

struct Shape {
  int mels = 0;
  int width = 0;
  int encoder_layers = 0;
  int decoder_layers = 0;
  int encoder_heads = 0;
  int decoder_heads = 0;
  int audio_positions = 0;
  int text_positions = 0;
  int vocabulary = 0;
};

struct Decoding {
  std::vector<std::int64_t> prompt;
  std::vector<std::int64_t> suppressed;
  std::vector<std::int64_t> suppressed_at_start;
  std::int64_t end_of_text = 0;
  // The most tokens, the prompt's included.
  std::size_t limit = 0;
  // Tokens the transcript is expected to start with (an earlier
  // transcription of the same audio, cut shorter): they are checked all at
  // once, and those the model would have written itself are kept without a
  // step each, so the tokens written are the same as without them.
  std::vector<std::int64_t> draft;
  // When set, and it becomes true, the transcription stops and writes
  // nothing.
  const std::atomic<bool>* abandon = nullptr;
};

class Network {
 public:
  // The network over the weights, which must outlive it; none, and the
  // reason in `fault`, when one is missing or of another shape.
  static std::unique_ptr<Network> bind(const Shape& shape, const std::vector<Weight>& weights, std::string& fault);
  virtual ~Network() = default;

  // The tokens written after the prompt for the features ([mels][frames],
  // at most two per audio position), greedily; the end of text is not among
  // them. Nothing when the decoding was abandoned.
  virtual std::optional<std::vector<std::int32_t>> greedy(const float* features, int frames,
                                                          const Decoding& decoding) const = 0;
};

// The BLAS the library's matrix products run on.
std::string blas_in_use();
// The threads of the BLAS's own pool, where it has one (a process-wide
// setting): the matrix products of every transcription run on them.
void set_blas_threads(int threads);

}  // namespace velunor::service::recognition::network
