// Built with -ffp-contract=off (see CMakeLists.txt): every product and every
// sum below is rounded on its own, so the output does not depend on the
// compiler or the machine. Speed comes from computing eight outputs side by
// side, one per vector lane; each lane still sums its own window in order.
#include "velunor/audio/pcm/resampler.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <numbers>
#include <numeric>

#include "velunor/audio/broken_invariant.hpp"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELUNOR_LANE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VELUNOR_LANE_CLONES
#endif

namespace velunor::audio::pcm {
namespace {

constexpr std::size_t kLanes = 8;
using Lanes = float __attribute__((vector_size(kLanes * sizeof(float))));

constexpr double kKaiserBeta = 6.75526;                 // 0.1102 × (70 − 8.7): 70 dB stop band
constexpr double kTwoPiTransition = 6283.185307179586;  // 2π × 1000 Hz

// The modified Bessel function of the first kind, order 0, by its power series.
double bessel_i0(double x) {
  const double half = x / 2.0;
  double sum = 1.0;
  double term = 1.0;
  for (double k = 1.0;; k += 1.0) {
    const double ratio = half / k;
    term *= ratio * ratio;
    sum += term;
    if (term <= 1e-17 * sum) {
      return sum;
    }
  }
}

// Eight consecutive outputs of a single-phase filter read windows that are
// `step` samples apart. With the window region split into `step` strided
// streams, window index k of all eight lanes is one contiguous run at
// streams + offsets[k] + the group's first output.
VELUNOR_LANE_CLONES
void uniform_groups(const float* taps, std::size_t taps_per_phase, const std::uint32_t* offsets, const float* streams,
                    float* dst, std::size_t groups) {
  std::size_t g = 0;
  // Four groups at once keep four independent sums in flight.
  for (; g + 4 <= groups; g += 4) {
    const float* base = streams + g * kLanes;
    Lanes a0{}, a1{}, a2{}, a3{};
    for (std::size_t k = 0; k < taps_per_phase; ++k) {
      const float t = taps[k];
      const float* x = base + offsets[k];
      Lanes x0, x1, x2, x3;
      std::memcpy(&x0, x, sizeof x0);
      std::memcpy(&x1, x + kLanes, sizeof x1);
      std::memcpy(&x2, x + 2 * kLanes, sizeof x2);
      std::memcpy(&x3, x + 3 * kLanes, sizeof x3);
      a0 = a0 + t * x0;
      a1 = a1 + t * x1;
      a2 = a2 + t * x2;
      a3 = a3 + t * x3;
    }
    std::memcpy(dst + g * kLanes, &a0, sizeof a0);
    std::memcpy(dst + (g + 1) * kLanes, &a1, sizeof a1);
    std::memcpy(dst + (g + 2) * kLanes, &a2, sizeof a2);
    std::memcpy(dst + (g + 3) * kLanes, &a3, sizeof a3);
  }
  for (; g < groups; ++g) {
    const float* base = streams + g * kLanes;
    Lanes a{};
    for (std::size_t k = 0; k < taps_per_phase; ++k) {
      Lanes x;
      std::memcpy(&x, base + offsets[k], sizeof x);
      a = a + taps[k] * x;
    }
    std::memcpy(dst + g * kLanes, &a, sizeof a);
  }
}

// Window index k to k + 7 of the eight lanes whose windows start at x[j]:
// eight rows of eight, transposed so that columns[i] holds index k + i of
// every lane.
[[gnu::always_inline]] inline void columns_of(const float* const* x, std::size_t k, Lanes* columns) {
  Lanes r0, r1, r2, r3, r4, r5, r6, r7;
  std::memcpy(&r0, x[0] + k, sizeof r0);
  std::memcpy(&r1, x[1] + k, sizeof r1);
  std::memcpy(&r2, x[2] + k, sizeof r2);
  std::memcpy(&r3, x[3] + k, sizeof r3);
  std::memcpy(&r4, x[4] + k, sizeof r4);
  std::memcpy(&r5, x[5] + k, sizeof r5);
  std::memcpy(&r6, x[6] + k, sizeof r6);
  std::memcpy(&r7, x[7] + k, sizeof r7);
  const Lanes t0 = __builtin_shufflevector(r0, r1, 0, 8, 1, 9, 4, 12, 5, 13);
  const Lanes t1 = __builtin_shufflevector(r0, r1, 2, 10, 3, 11, 6, 14, 7, 15);
  const Lanes t2 = __builtin_shufflevector(r2, r3, 0, 8, 1, 9, 4, 12, 5, 13);
  const Lanes t3 = __builtin_shufflevector(r2, r3, 2, 10, 3, 11, 6, 14, 7, 15);
  const Lanes t4 = __builtin_shufflevector(r4, r5, 0, 8, 1, 9, 4, 12, 5, 13);
  const Lanes t5 = __builtin_shufflevector(r4, r5, 2, 10, 3, 11, 6, 14, 7, 15);
  const Lanes t6 = __builtin_shufflevector(r6, r7, 0, 8, 1, 9, 4, 12, 5, 13);
  const Lanes t7 = __builtin_shufflevector(r6, r7, 2, 10, 3, 11, 6, 14, 7, 15);
  const Lanes u0 = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
  const Lanes u1 = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
  const Lanes u2 = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
  const Lanes u3 = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
  const Lanes u4 = __builtin_shufflevector(t4, t6, 0, 1, 8, 9, 4, 5, 12, 13);
  const Lanes u5 = __builtin_shufflevector(t4, t6, 2, 3, 10, 11, 6, 7, 14, 15);
  const Lanes u6 = __builtin_shufflevector(t5, t7, 0, 1, 8, 9, 4, 5, 12, 13);
  const Lanes u7 = __builtin_shufflevector(t5, t7, 2, 3, 10, 11, 6, 7, 14, 15);
  columns[0] = __builtin_shufflevector(u0, u4, 0, 1, 2, 3, 8, 9, 10, 11);
  columns[1] = __builtin_shufflevector(u1, u5, 0, 1, 2, 3, 8, 9, 10, 11);
  columns[2] = __builtin_shufflevector(u2, u6, 0, 1, 2, 3, 8, 9, 10, 11);
  columns[3] = __builtin_shufflevector(u3, u7, 0, 1, 2, 3, 8, 9, 10, 11);
  columns[4] = __builtin_shufflevector(u0, u4, 4, 5, 6, 7, 12, 13, 14, 15);
  columns[5] = __builtin_shufflevector(u1, u5, 4, 5, 6, 7, 12, 13, 14, 15);
  columns[6] = __builtin_shufflevector(u2, u6, 4, 5, 6, 7, 12, 13, 14, 15);
  columns[7] = __builtin_shufflevector(u3, u7, 4, 5, 6, 7, 12, 13, 14, 15);
}

// (Vectors go through references: passing them by value would change the
// calling convention between the clones.)
[[gnu::always_inline]] inline void add_product(Lanes& sum, const float* taps, const Lanes& column) {
  Lanes t;
  std::memcpy(&t, taps, sizeof t);
  sum = sum + t * column;
}

[[gnu::always_inline]] inline void add_column(Lanes& sum, const float* taps, const float* const* x, std::size_t k) {
  const Lanes column = {x[0][k], x[1][k], x[2][k], x[3][k], x[4][k], x[5][k], x[6][k], x[7][k]};
  add_product(sum, taps, column);
}

// Two groups at a time keep two independent sums in flight.
VELUNOR_LANE_CLONES
void patterned_groups(const PcmResampler::LaneGroup* groups, std::size_t count, std::size_t taps_per_phase) {
  const std::size_t whole = taps_per_phase - taps_per_phase % kLanes;
  std::size_t g = 0;
  for (; g + 2 <= count; g += 2) {
    const PcmResampler::LaneGroup& p = groups[g];
    const PcmResampler::LaneGroup& q = groups[g + 1];
    const float* xp[kLanes];
    const float* xq[kLanes];
    for (std::size_t j = 0; j < kLanes; ++j) {
      xp[j] = p.window + p.offsets[j];
      xq[j] = q.window + q.offsets[j];
    }
    Lanes ap{}, aq{};
    for (std::size_t k = 0; k < whole; k += kLanes) {
      Lanes cp[kLanes], cq[kLanes];
      columns_of(xp, k, cp);
      columns_of(xq, k, cq);
      for (std::size_t i = 0; i < kLanes; ++i) {
        add_product(ap, p.taps + (k + i) * kLanes, cp[i]);
        add_product(aq, q.taps + (k + i) * kLanes, cq[i]);
      }
    }
    for (std::size_t k = whole; k < taps_per_phase; ++k) {
      add_column(ap, p.taps + k * kLanes, xp, k);
      add_column(aq, q.taps + k * kLanes, xq, k);
    }
    std::memcpy(p.dst, &ap, sizeof ap);
    std::memcpy(q.dst, &aq, sizeof aq);
  }
  if (g < count) {
    const PcmResampler::LaneGroup& p = groups[g];
    const float* xp[kLanes];
    for (std::size_t j = 0; j < kLanes; ++j) {
      xp[j] = p.window + p.offsets[j];
    }
    Lanes ap{};
    for (std::size_t k = 0; k < whole; k += kLanes) {
      Lanes cp[kLanes];
      columns_of(xp, k, cp);
      for (std::size_t i = 0; i < kLanes; ++i) {
        add_product(ap, p.taps + (k + i) * kLanes, cp[i]);
      }
    }
    for (std::size_t k = whole; k < taps_per_phase; ++k) {
      add_column(ap, p.taps + k * kLanes, xp, k);
    }
    std::memcpy(p.dst, &ap, sizeof ap);
  }
}

// The Kaiser-windowed sinc of one rate, split into phases, and its lane
// patterns: the costly part of a resampler (milliseconds at 44100 Hz).
PcmResampler::Filter design_filter(std::uint32_t input_rate) {
  PcmResampler::Filter filter;
  constexpr std::uint32_t output_rate = PcmResampler::kOutputRate;
  filter.input_rate = input_rate;
  const std::uint32_t g = std::gcd(input_rate, output_rate);
  filter.phases = output_rate / g;
  filter.step = input_rate / g;
  if (input_rate == output_rate) {
    filter.taps_per_phase = 1;
    filter.delay = 0;
    filter.taps = {1.0f};
  } else {
    const std::size_t l = filter.phases;
    const double up_rate = static_cast<double>(input_rate) * static_cast<double>(l);
    const double transition = kTwoPiTransition / up_rate;
    const auto order = static_cast<std::size_t>(std::ceil(62.0 / (2.285 * transition)));
    const std::size_t f = (order + l) / l;
    const std::size_t n = f * l;
    const double cutoff = static_cast<double>(std::min(input_rate, output_rate)) * 0.5 - 500.0;
    const double r = 2.0 * cutoff / up_rate;
    const double centre = static_cast<double>(n - 1) / 2.0;
    const double i0_beta = bessel_i0(kKaiserBeta);
    auto prototype = [&](std::size_t k) {
      const double u = static_cast<double>(k) - centre;
      double sinc = r;
      if (r * u != 0.0) {
        const double a = std::numbers::pi * r * u;
        sinc = r * std::sin(a) / a;
      }
      const double q = u / centre;
      return sinc * (bessel_i0(kKaiserBeta * std::sqrt(1.0 - q * q)) / i0_beta);
    };
    filter.taps_per_phase = f;
    filter.delay = (n - 1) / 2;
    filter.taps.resize(n);
    std::vector<double> phase(f);
    for (std::size_t i = 0; i < l; ++i) {
      double sum = 0.0;
      for (std::size_t u = 0; u < f; ++u) {
        phase[u] = prototype(u * l + i);
        sum += phase[u];
      }
      // Unit gain at 0 Hz per phase; newest sample last, so that the window
      // is read oldest first.
      for (std::size_t u = 0; u < f; ++u) {
        filter.taps[i * f + (f - 1 - u)] = static_cast<float>(phase[u] / sum);
      }
    }
  }

  if (filter.phases > 1) {
    const std::size_t f = filter.taps_per_phase;
    const std::size_t phases = filter.phases;
    filter.patterns = phases / std::gcd(phases, kLanes);
    filter.lane_taps.resize(filter.patterns * f * kLanes);
    filter.lane_offsets.resize(filter.patterns * kLanes);
    for (std::size_t q = 0; q < filter.patterns; ++q) {
      const std::uint64_t first = q * kLanes;
      const std::uint64_t newest0 = (filter.delay + first * filter.step) / phases;
      for (std::size_t j = 0; j < kLanes; ++j) {
        const std::uint64_t cursor = filter.delay + (first + j) * filter.step;
        const std::size_t phase = cursor % phases;
        filter.lane_offsets[q * kLanes + j] = static_cast<std::uint32_t>(cursor / phases - newest0);
        for (std::size_t k = 0; k < f; ++k) {
          filter.lane_taps[(q * f + k) * kLanes + j] = filter.taps[phase * f + k];
        }
      }
    }
  }
  return filter;
}

}  // namespace

std::shared_ptr<const PcmResampler::Filter> PcmResampler::filter_for(std::uint32_t input_rate) {
  if (input_rate < 8000 || input_rate > 192000) {
    broken_invariant("an input rate outside the closed set");
  }
  // A process meets a handful of rates (those its microphones run at);
  // devices that run at ever new rates only leave the last few used here,
  // the last used at the back. The design runs under the lock, so a rate is
  // designed once even when captures start together; a filter that drops
  // out stays alive for the resamplers that still hold it.
  constexpr std::size_t kKeptFilters = 16;
  static std::mutex mutex;
  static std::vector<std::shared_ptr<const Filter>> kept;
  const std::lock_guard lock(mutex);
  const auto found = std::find_if(kept.begin(), kept.end(),
                                  [input_rate](const auto& filter) { return filter->input_rate == input_rate; });
  if (found != kept.end()) {
    std::rotate(found, found + 1, kept.end());
    return kept.back();
  }
  if (kept.size() == kKeptFilters) {
    kept.erase(kept.begin());
  }
  return kept.emplace_back(std::make_shared<const Filter>(design_filter(input_rate)));
}

PcmResampler::PcmResampler(std::uint32_t input_rate)
    : filter_(filter_for(input_rate)),
      phases_(filter_->phases),
      step_(filter_->step),
      taps_per_phase_(filter_->taps_per_phase),
      delay_(filter_->delay) {
  cursor_ = delay_;
  line_.assign(taps_per_phase_ - 1, 0.0f);
  line_origin_ = -static_cast<std::int64_t>(taps_per_phase_ - 1);
}

void PcmResampler::push(float sample, std::vector<float>& out) { push(std::span<const float>(&sample, 1), out); }

void PcmResampler::push(std::span<const float> samples, std::vector<float>& out) {
  if (flushed_) {
    broken_invariant("a sample after the flush");
  }
  input_count_ += samples.size();
  append(samples);
  emit(std::numeric_limits<std::uint64_t>::max(), out);
}

void PcmResampler::flush(std::vector<float>& out) {
  if (flushed_) {
    return;
  }
  flushed_ = true;
  const std::uint64_t target = (filter_->input_rate + input_count_ * kOutputRate - 1) / filter_->input_rate;
  if (target > output_count_) {
    // Silence until the last output's newest sample exists.
    const std::uint64_t newest = (delay_ + (target - 1) * step_) / phases_;
    if (newest >= history_count_) {
      const std::vector<float> zeros(newest + 1 - history_count_, 0.0f);
      append(zeros);
    }
  }
  emit(target, out);
}

void PcmResampler::append(std::span<const float> samples) {
  // Drop what no future window reads, once it is at least half the line, so
  // that moving the rest costs no more than the samples it frees.
  const std::int64_t needed =
      static_cast<std::int64_t>(cursor_ / phases_) + 1 - static_cast<std::int64_t>(taps_per_phase_);
  const std::int64_t unused = needed - line_origin_;
  if (unused > 0 && static_cast<std::uint64_t>(unused) * 2 >= line_.size()) {
    line_.erase(line_.begin(), line_.begin() + unused);
    line_origin_ = needed;
  }
  line_.insert(line_.end(), samples.begin(), samples.end());
  history_count_ += samples.size();
}

const float* PcmResampler::window(std::uint64_t output) const noexcept {
  const std::uint64_t newest = (delay_ + output * step_) / phases_;
  return line_.data() +
         (static_cast<std::int64_t>(newest) + 1 - static_cast<std::int64_t>(taps_per_phase_) - line_origin_);
}

void PcmResampler::emit(std::uint64_t target, std::vector<float>& out) {
  // Output k needs input (delay + k × step) / phases, which must have arrived.
  const std::uint64_t reach = history_count_ * phases_;
  const std::uint64_t ready = reach > delay_ ? (reach - delay_ + step_ - 1) / step_ : 0;
  const std::uint64_t end = std::min(target, ready);
  if (end <= output_count_) {
    return;
  }
  const std::size_t count = end - output_count_;
  const std::size_t at = out.size();
  out.resize(at + count);
  float* dst = out.data() + at;
  const std::uint64_t first = output_count_;
  std::size_t done = 0;
  if (phases_ == 1) {
    const std::size_t groups = count / kLanes;
    if (groups > 0) {
      compute_uniform(first, groups, dst);
      done = groups * kLanes;
    }
  } else {
    // Lane patterns start at multiples of eight outputs.
    done = std::min<std::size_t>(count, (kLanes - first % kLanes) % kLanes);
    compute_scalar(first, done, dst);
    const std::size_t groups = (count - done) / kLanes;
    compute_patterned(first + done, groups, dst + done);
    done += groups * kLanes;
  }
  compute_scalar(first + done, count - done, dst + done);
  output_count_ = end;
  cursor_ = delay_ + end * step_;
}

void PcmResampler::compute_scalar(std::uint64_t first, std::size_t count, float* dst) const {
  const std::size_t f = taps_per_phase_;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t phase = (delay_ + (first + i) * step_) % phases_;
    const float* t = filter_->taps.data() + phase * f;
    const float* x = window(first + i);
    float y = 0.0f;
    for (std::size_t k = 0; k < f; ++k) {
      y += t[k] * x[k];
    }
    dst[i] = y;
  }
}

void PcmResampler::compute_uniform(std::uint64_t first, std::size_t groups, float* dst) {
  const std::size_t f = taps_per_phase_;
  const std::size_t m = step_;
  const float* region = window(first);
  const std::size_t length = (groups * kLanes - 1) * m + f;
  const std::size_t stride = (length + m - 1) / m;
  streams_.resize(m * stride);
  for (std::size_t r = 0; r < m; ++r) {
    float* stream = streams_.data() + r * stride;
    for (std::size_t i = 0, index = r; index < length; ++i, index += m) {
      stream[i] = region[index];
    }
  }
  // Window index k = q × step + r is element q of stream r.
  stream_offsets_.resize(f);
  for (std::size_t k = 0, q = 0, r = 0; k < f; ++k) {
    stream_offsets_[k] = static_cast<std::uint32_t>(r * stride + q);
    if (++r == m) {
      r = 0;
      ++q;
    }
  }
  uniform_groups(filter_->taps.data(), f, stream_offsets_.data(), streams_.data(), dst, groups);
}

void PcmResampler::compute_patterned(std::uint64_t first, std::size_t groups, float* dst) {
  const std::size_t f = taps_per_phase_;
  lane_groups_.resize(groups);
  for (std::size_t g = 0; g < groups; ++g) {
    const std::uint64_t output = first + g * kLanes;
    const std::size_t q = (output / kLanes) % filter_->patterns;
    lane_groups_[g] = {filter_->lane_taps.data() + q * f * kLanes, window(output),
                       filter_->lane_offsets.data() + q * kLanes, dst + g * kLanes};
  }
  patterned_groups(lane_groups_.data(), groups, f);
}

}  // namespace velunor::audio::pcm
