#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace velunor::audio::pcm {

// Polyphase resampler from one source rate (8000 to 192000 Hz) to 16000 Hz
// with a Kaiser-windowed sinc (70 dB stop band, 1000 Hz transition). Its
// output is fixed to the bit: every output is a float32 dot product of one
// phase's taps with the newest input window, summed oldest sample first.
//
// Feeding samples one at a time or in blocks of any size gives the same
// outputs at the same moments: every output whose newest input sample has
// arrived is appended by the push that brought it.
class PcmResampler {
 public:
  static constexpr std::uint32_t kOutputRate = 16000;

  // The filter of one input rate: designed once per process and shared,
  // unchanged, by every resampler of that rate (see filter_for).
  struct Filter {
    std::uint32_t input_rate = 0;
    std::size_t phases = 1;
    std::size_t step = 1;
    std::size_t taps_per_phase = 1;
    std::size_t delay = 0;
    // Phase-major; each phase's coefficients in window order (oldest first).
    std::vector<float> taps;
    // With several phases, eight consecutive outputs starting at a multiple
    // of eight follow one of `patterns` phase patterns. Per pattern: for each
    // window index, the eight lanes' coefficients side by side, and each
    // lane's window start relative to the first lane's.
    std::size_t patterns = 0;
    std::vector<float> lane_taps;
    std::vector<std::uint32_t> lane_offsets;
  };

  // The filter of a rate, designed by the first call for that rate and
  // handed out again to later ones, from any thread. A rate outside 8000 to
  // 192000 is a broken invariant.
  static std::shared_ptr<const Filter> filter_for(std::uint32_t input_rate);

  // Takes the rate's filter from filter_for.
  explicit PcmResampler(std::uint32_t input_rate);

  void push(float sample, std::vector<float>& out);
  void push(std::span<const float> samples, std::vector<float>& out);
  // Ends the input: pads with silence until the output holds
  // ⌈inputs × 16000 / rate⌉ samples. Later calls do nothing.
  void flush(std::vector<float>& out);

  std::uint32_t input_rate() const noexcept { return filter_->input_rate; }
  std::size_t phases() const noexcept { return phases_; }  // up-sampling factor L
  std::size_t step() const noexcept { return step_; }      // down-sampling factor M
  std::size_t taps_per_phase() const noexcept { return taps_per_phase_; }
  std::size_t delay() const noexcept { return delay_; }  // in up-sampled samples
  // The index-th coefficient applied to the window of a phase, oldest sample first.
  float tap(std::size_t phase, std::size_t index) const { return filter_->taps.at(phase * taps_per_phase_ + index); }
  const Filter& filter() const noexcept { return *filter_; }

  std::uint64_t input_count() const noexcept { return input_count_; }
  std::uint64_t output_count() const noexcept { return output_count_; }
  std::uint64_t history_count() const noexcept { return history_count_; }
  bool flushed() const noexcept { return flushed_; }

 public:
  // Eight consecutive outputs of the many-phase path (internal to the
  // resampler): lane j reads window + offsets[j] with its own coefficients,
  // which taps holds side by side for each window index.
  struct LaneGroup {
    const float* taps;
    const float* window;
    const std::uint32_t* offsets;
    float* dst;
  };

 private:
  void append(std::span<const float> samples);
  void emit(std::uint64_t target, std::vector<float>& out);
  void compute_scalar(std::uint64_t first, std::size_t count, float* dst) const;
  void compute_uniform(std::uint64_t first, std::size_t groups, float* dst);
  void compute_patterned(std::uint64_t first, std::size_t groups, float* dst);
  const float* window(std::uint64_t output) const noexcept;

  std::shared_ptr<const Filter> filter_;
  // The filter's shape, copied here for the hot paths.
  std::size_t phases_;
  std::size_t step_;
  std::size_t taps_per_phase_;
  std::size_t delay_;
  std::vector<LaneGroup> lane_groups_;

  // The input as one contiguous line: line_[i] is input sample
  // line_origin_ + i; the taps_per_phase - 1 samples before the first are
  // zeros. The prefix no future window needs is dropped now and then.
  std::vector<float> line_;
  std::int64_t line_origin_;
  // Scratch for the single-phase path: the window region split into `step_`
  // strided streams, and each window index's place in them.
  std::vector<float> streams_;
  std::vector<std::uint32_t> stream_offsets_;

  std::uint64_t history_count_ = 0;
  std::uint64_t input_count_ = 0;
  std::uint64_t output_count_ = 0;
  std::uint64_t cursor_;  // up-sampled time of the next output
  bool flushed_ = false;
};

}  // namespace velunor::audio::pcm
