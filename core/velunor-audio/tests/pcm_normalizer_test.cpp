#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "velunor/audio/pcm/normalizer.hpp"

namespace velunor::audio::pcm {
namespace {

TEST(ToPcm16, ScalesBy32768RoundsHalfToEvenAndSaturates) {
  struct Case {
    float sample;
    std::int16_t pcm;
  };
  const Case cases[] = {
      {1.0f, 32767},
      {-1.0f, -32768},
      {0.5f, 16384},
      {1.5f, 32767},
      {-1.5f, -32768},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {std::numeric_limits<float>::infinity(), 32767},
      {-std::numeric_limits<float>::infinity(), -32768},
      {0.5f / 32768, 0},
      {1.5f / 32768, 2},
      {2.5f / 32768, 2},
      {-0.5f / 32768, 0},
      {-1.5f / 32768, -2},
      {0.6f / 32768, 1},
      {0x1234 / 32768.0f, 0x1234},
      {0.0f, 0},
      {-0.0f, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_pcm16(c.sample), c.pcm) << c.sample;
  }
}

std::vector<std::int16_t> normalize(std::uint32_t rate, std::uint32_t channels, bool planar, std::vector<float> samples,
                                    bool flush) {
  PcmNormalizer normalizer(rate);
  const auto frames = static_cast<std::uint32_t>(samples.size() / channels);
  const PcmBuffer buffer = *PcmBuffer::create(*PcmFormat::create(channels, planar, rate), frames, std::move(samples));
  std::vector<std::int16_t> out;
  normalizer.normalize(buffer, out);
  if (flush) {
    normalizer.flush(out);
  }
  return out;
}

TEST(PcmNormalizer, MixesChannelsToTheirMeanInEitherLayout) {
  // At 16000 Hz the resampler passes samples through, so the mix shows directly.
  EXPECT_EQ(normalize(16000, 2, false, {0.25f, 0.75f}, false), std::vector<std::int16_t>{16384});
  EXPECT_EQ(normalize(16000, 2, true, {0.25f, 0.75f}, false), std::vector<std::int16_t>{16384});
  // Three channels, frames (0.1, 0.2, 0.3) and (-0.3, -0.3, 0.9).
  const std::vector<float> interleaved = {0.1f, 0.2f, 0.3f, -0.3f, -0.3f, 0.9f};
  const std::vector<float> planar = {0.1f, -0.3f, 0.2f, -0.3f, 0.3f, 0.9f};
  const auto mixed = normalize(16000, 3, false, interleaved, false);
  EXPECT_EQ(mixed, normalize(16000, 3, true, planar, false));
  EXPECT_EQ(mixed, (std::vector<std::int16_t>{to_pcm16(0.6f / 3.0f), to_pcm16(0.3f / 3.0f)}));
}

TEST(PcmNormalizer, PlanarAndInterleavedBuffersOfTheSameAudioGiveTheSameMono) {
  const std::uint32_t frames = 4800;
  std::vector<float> interleaved(frames * 2);
  std::vector<float> planar(frames * 2);
  for (std::uint32_t j = 0; j < frames; ++j) {
    const float left = 0.4f * std::sin(0.01f * static_cast<float>(j));
    const float right = 0.3f * std::cos(0.037f * static_cast<float>(j));
    interleaved[2 * j] = left;
    interleaved[2 * j + 1] = right;
    planar[j] = left;
    planar[frames + j] = right;
  }
  const auto a = normalize(48000, 2, false, interleaved, true);
  const auto b = normalize(48000, 2, true, planar, true);
  EXPECT_EQ(a.size(), 1600u);
  EXPECT_EQ(a, b);
}

TEST(PcmNormalizer, CountsAndLevelsThroughTheWholeRoad) {
  // 10 ms at each rate comes out as 160 samples once flushed.
  EXPECT_EQ(normalize(48000, 2, false, std::vector<float>(960, 0.1f), true).size(), 160u);
  EXPECT_EQ(normalize(44100, 1, false, std::vector<float>(441, 0.1f), true).size(), 160u);
  // A 16000 Hz mono buffer comes out sample for sample.
  const std::vector<float> ramp = {0.0f, 0.25f, -0.25f, 1.0f, -1.0f};
  EXPECT_EQ(normalize(16000, 1, false, ramp, true), (std::vector<std::int16_t>{0, 8192, -8192, 32767, -32768}));
  // Constant 0.5 settles at 16384 once the filter is past the start.
  const auto settled = normalize(48000, 1, false, std::vector<float>(48000, 0.5f), false);
  for (std::size_t i = 200; i < settled.size(); ++i) {
    ASSERT_EQ(settled[i], 16384) << i;
  }
}

TEST(PcmNormalizer, FlushIsOnceAndFlushingNothingGivesNothing) {
  PcmNormalizer normalizer(44100);
  std::vector<std::int16_t> out;
  normalizer.flush(out);
  normalizer.flush(out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(normalizer.resampler().flushed());
}

}  // namespace
}  // namespace velunor::audio::pcm
