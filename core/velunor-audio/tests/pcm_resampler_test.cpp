// Built with -ffp-contract=off, like the resampler, so that the reference
// below rounds exactly as the written algorithm does.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <latch>
#include <random>
#include <thread>
#include <vector>

#include "expect_broken.hpp"
#include "velunor/audio/pcm/normalizer.hpp"
#include "velunor/audio/pcm/resampler.hpp"

namespace velunor::audio::pcm {
namespace {

// The resampler as plainly as it can be written: a circular history kept
// twice, and one output at a time whenever its newest sample has arrived.
class ReferenceResampler {
 public:
  explicit ReferenceResampler(const PcmResampler& design)
      : design_(design), f_(design.taps_per_phase()), history_(2 * f_, 0.0f), cursor_(design.delay()) {}

  void push(float sample, std::vector<float>& out) {
    ++inputs_;
    write(sample);
    emit(UINT64_MAX, out);
  }

  void flush(std::vector<float>& out) {
    const std::uint64_t rate = design_.input_rate();
    const std::uint64_t target = (rate + inputs_ * 16000 - 1) / rate;
    for (;;) {
      emit(target, out);
      if (outputs_ >= target) {
        return;
      }
      write(0.0f);
    }
  }

 private:
  void write(float sample) {
    history_[position_] = sample;
    history_[position_ + f_] = sample;
    position_ = (position_ + 1) % f_;
    ++written_;
  }

  void emit(std::uint64_t target, std::vector<float>& out) {
    const std::uint64_t l = design_.phases();
    while (outputs_ < target) {
      const std::uint64_t newest = cursor_ / l;
      if (newest >= written_) {
        return;
      }
      const std::size_t phase = cursor_ - newest * l;
      float y = 0.0f;
      for (std::size_t k = 0; k < f_; ++k) {
        y += design_.tap(phase, k) * history_[position_ + k];
      }
      out.push_back(y);
      ++outputs_;
      cursor_ += design_.step();
    }
  }

  const PcmResampler& design_;
  std::size_t f_;
  std::vector<float> history_;
  std::size_t position_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t inputs_ = 0;
  std::uint64_t outputs_ = 0;
  std::uint64_t cursor_;
};

std::vector<std::uint32_t> bits(const std::vector<float>& values) {
  std::vector<std::uint32_t> result;
  result.reserve(values.size());
  for (float v : values) {
    result.push_back(std::bit_cast<std::uint32_t>(v));
  }
  return result;
}

TEST(PcmResampler, FilterDesignPerRate) {
  struct Case {
    std::uint32_t rate;
    std::size_t phases, step, taps, taps_per_phase, delay;
  };
  const Case cases[] = {
      {48000, 1, 3, 209, 209, 104}, {44100, 160, 441, 30560, 191, 15279},
      {8000, 2, 1, 72, 36, 35},     {32000, 1, 2, 140, 140, 69},
      {16000, 1, 1, 1, 1, 0},
  };
  for (const Case& c : cases) {
    const PcmResampler r(c.rate);
    EXPECT_EQ(r.phases(), c.phases) << c.rate;
    EXPECT_EQ(r.step(), c.step) << c.rate;
    EXPECT_EQ(r.phases() * r.taps_per_phase(), c.taps) << c.rate;
    EXPECT_EQ(r.taps_per_phase(), c.taps_per_phase) << c.rate;
    EXPECT_EQ(r.delay(), c.delay) << c.rate;
  }
  // A 16000 Hz source passes through a single tap of exactly 1.
  EXPECT_EQ(PcmResampler(16000).tap(0, 0), 1.0f);
}

// A capture start at a rate met before takes the filter designed then.
TEST(PcmResampler, ALaterResamplerOfTheSameRateSharesTheFirstOnesFilter) {
  const PcmResampler first(44100);
  const PcmResampler second(44100);
  EXPECT_EQ(&first.filter(), &second.filter());
  EXPECT_NE(&first.filter(), &PcmResampler(48000).filter());
  EXPECT_EQ(PcmResampler::filter_for(44100).get(), &first.filter());
}

// Captures that start together at a rate not met before: one filter for all,
// and every one resamples exactly as a resampler started alone does.
TEST(PcmResampler, ResamplersStartedTogetherAtANewRateShareOneFilter) {
  constexpr std::uint32_t rate = 37800;
  constexpr std::size_t starts = 8;
  std::vector<float> input(rate / 10);
  std::mt19937 random(3);
  std::uniform_real_distribution<float> level(-1.0f, 1.0f);
  for (float& v : input) {
    v = level(random);
  }
  std::latch ready(starts);
  std::vector<const PcmResampler::Filter*> filters(starts);
  std::vector<std::vector<float>> outputs(starts);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < starts; ++t) {
    threads.emplace_back([&, t] {
      ready.arrive_and_wait();
      PcmResampler r(rate);
      r.push(input, outputs[t]);
      r.flush(outputs[t]);
      filters[t] = &r.filter();
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  const auto kept = PcmResampler::filter_for(rate);
  PcmResampler alone(rate);
  std::vector<float> expected;
  alone.push(input, expected);
  alone.flush(expected);
  for (std::size_t t = 0; t < starts; ++t) {
    EXPECT_EQ(filters[t], kept.get()) << "start " << t;
    EXPECT_EQ(bits(outputs[t]), bits(expected)) << "start " << t;
  }
}

// The process keeps the filters of the few rates used last; one that drops
// out stays whole for the resampler still using it, and the rate designed again
// later gives the same coefficients.
TEST(PcmResampler, AFilterDroppedFromTheKeptOnesLivesOnInItsResampler) {
  PcmResampler held(24000);
  std::vector<float> before;
  held.push(std::vector<float>(2400, 0.25f), before);
  const std::vector<float> first_taps = held.filter().taps;
  // Seventeen other rates, each used after this one.
  for (std::uint32_t rate : {8000u, 16000u, 32000u, 40000u, 48000u, 56000u, 64000u, 72000u, 80000u, 88000u, 96000u,
                             112000u, 128000u, 144000u, 160000u, 176000u, 192000u}) {
    const PcmResampler other(rate);
  }
  std::vector<float> after;
  held.push(std::vector<float>(2400, 0.25f), after);
  held.flush(after);
  EXPECT_FALSE(after.empty());
  EXPECT_NE(PcmResampler::filter_for(24000).get(), &held.filter());
  EXPECT_EQ(PcmResampler(24000).filter().taps, first_taps);
}

TEST(PcmResampler, EveryPhaseHasUnitGainAtZeroHertz) {
  for (std::uint32_t rate : {8000u, 44100u, 48000u}) {
    const PcmResampler r(rate);
    for (std::size_t phase = 0; phase < r.phases(); ++phase) {
      double sum = 0.0;
      for (std::size_t k = 0; k < r.taps_per_phase(); ++k) {
        sum += r.tap(phase, k);
      }
      ASSERT_NEAR(sum, 1.0, 1e-5) << rate << " phase " << phase;
    }
  }
}

TEST(PcmResampler, FlushCompletesCeilingOfInputTimesSixteenThousandOverRate) {
  struct Case {
    std::uint32_t rate;
    std::size_t inputs, outputs;
  };
  const Case cases[] = {
      {48000, 480, 160}, {44100, 441, 160}, {16000, 100, 100}, {8000, 80, 160},
      {44100, 1, 1},     {48000, 4, 2},     {48000, 0, 0},
  };
  for (const Case& c : cases) {
    PcmResampler r(c.rate);
    std::vector<float> out;
    for (std::size_t i = 0; i < c.inputs; ++i) {
      r.push(0.25f, out);
    }
    r.flush(out);
    EXPECT_EQ(out.size(), c.outputs) << c.rate << " Hz, " << c.inputs << " inputs";
    EXPECT_EQ(r.input_count(), c.inputs);
    EXPECT_EQ(r.output_count(), c.outputs);
  }
}

TEST(PcmResampler, SecondFlushAddsNothingAndAPushAfterTheFlushIsRefused) {
  PcmResampler r(48000);
  std::vector<float> out;
  r.push(std::vector<float>(100, 0.5f), out);
  r.flush(out);
  const std::size_t after_first = out.size();
  r.flush(out);
  EXPECT_EQ(out.size(), after_first);
  EXPECT_TRUE(r.flushed());
  expect_broken([&] { r.push(0.0f, out); }, "a sample after the flush");
  expect_broken([&] { r.push(std::vector<float>{}, out); }, "a sample after the flush");
}

TEST(PcmResampler, RatesOutsideTheClosedSetAreRefused) {
  for (std::uint32_t rate : {0u, 7999u, 192001u}) {
    expect_broken([&] { PcmResampler r(rate); }, "an input rate outside the closed set");
  }
  EXPECT_NO_THROW(PcmResampler(8000));
  EXPECT_NO_THROW(PcmResampler(192000));
}

TEST(PcmResampler, SixteenKilohertzPassesEverySampleUnchanged) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> level(-1.0f, 1.0f);
  std::vector<float> input(1000);
  for (float& v : input) {
    v = level(random);
  }
  PcmResampler r(16000);
  std::vector<float> out;
  r.push(std::span<const float>(input).first(37), out);
  r.push(std::span<const float>(input).subspan(37), out);
  r.flush(out);
  EXPECT_EQ(bits(out), bits(input));
}

TEST(PcmResampler, ConstantInputSettlesAtItsOwnLevel) {
  for (std::uint32_t rate : {8000u, 11025u, 32000u, 44100u, 48000u, 96000u, 192000u}) {
    PcmResampler r(rate);
    std::vector<float> out;
    r.push(std::vector<float>(rate / 2, 0.5f), out);
    ASSERT_GT(out.size(), 4000u) << rate;
    // Past the filter's reach of the zeros before the first sample.
    for (std::size_t i = out.size() - 3000; i < out.size(); ++i) {
      ASSERT_NEAR(out[i], 0.5f, 2e-6f) << rate << " output " << i;
      ASSERT_EQ(to_pcm16(out[i]), 16384) << rate << " output " << i;
    }
  }
}

// Blocks of any size, through the vector paths, give the reference's outputs
// to the bit and at the same moments.
TEST(PcmResampler, MatchesTheReferenceBitForBitWhateverTheBlockSizes) {
  // 44032 Hz has an odd number of phases (125); 12345 Hz has 3200.
  for (std::uint32_t rate : {8000u, 11025u, 12345u, 16000u, 22050u, 32000u, 44032u, 44100u, 48000u, 96000u, 192000u}) {
    std::mt19937 random(rate);
    std::uniform_real_distribution<float> level(-1.0f, 1.0f);
    std::uniform_int_distribution<std::size_t> block(0, 1500);
    std::vector<float> input(rate / 4);
    for (float& v : input) {
      v = level(random);
    }
    PcmResampler fast(rate);
    ReferenceResampler reference(fast);
    std::vector<float> fast_out;
    std::vector<float> reference_out;
    std::size_t at = 0;
    while (at < input.size()) {
      const std::size_t n = std::min(block(random), input.size() - at);
      fast.push(std::span<const float>(input).subspan(at, n), fast_out);
      for (std::size_t i = at; i < at + n; ++i) {
        reference.push(input[i], reference_out);
      }
      at += n;
      ASSERT_EQ(fast_out.size(), reference_out.size()) << rate << " Hz after " << at << " inputs";
    }
    fast.flush(fast_out);
    reference.flush(reference_out);
    ASSERT_EQ(bits(fast_out), bits(reference_out)) << rate << " Hz";
  }
}

}  // namespace
}  // namespace velunor::audio::pcm
