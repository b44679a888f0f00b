#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "velunor/audio/pcm/format.hpp"

namespace velunor::audio::pcm {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

TEST(PcmFormat, AcceptsOnlyIntegralRatesInRangeAndOneToEightChannels) {
  struct Case {
    std::uint32_t channels;
    double rate;
    bool accepted;
  };
  const Case cases[] = {
      {1, 8000.0, true},
      {8, 192000.0, true},
      {2, 44100.0, true},
      {2, 44099.5, false},
      {1, 7999.0, false},
      {1, 192001.0, false},
      {0, 48000.0, false},
      {9, 48000.0, false},
      {1, std::numeric_limits<double>::infinity(), false},
      {1, std::numeric_limits<double>::quiet_NaN(), false},
      {1, 0.0, false},
  };
  for (const Case& c : cases) {
    const auto format = PcmFormat::create(c.channels, false, c.rate);
    EXPECT_EQ(format.has_value(), c.accepted) << c.channels << " channels at " << c.rate;
    if (format) {
      EXPECT_EQ(format->sample_rate(), static_cast<std::uint32_t>(c.rate));
      EXPECT_EQ(format->channels(), c.channels);
    }
  }
}

TEST(PcmBuffer, SampleCountMustBeFramesTimesChannels) {
  const PcmFormat stereo = *PcmFormat::create(2, true, 48000);
  EXPECT_TRUE(PcmBuffer::create(stereo, 3, std::vector<float>(6)).has_value());
  EXPECT_TRUE(PcmBuffer::create(stereo, 0, {}).has_value());
  EXPECT_FALSE(PcmBuffer::create(stereo, 3, std::vector<float>(5)).has_value());
  EXPECT_FALSE(PcmBuffer::create(stereo, 3, std::vector<float>(7)).has_value());
  // frames × channels is computed without wrapping.
  EXPECT_FALSE(PcmBuffer::create(*PcmFormat::create(8, false, 48000), 0x2000'0000, {}).has_value());
}

PcmBuffer buffer(std::uint32_t channels, bool planar, std::vector<float> samples) {
  const auto frames = static_cast<std::uint32_t>(samples.size() / channels);
  return *PcmBuffer::create(*PcmFormat::create(channels, planar, 16000), frames, std::move(samples));
}

TEST(LoudestRms, LargestChannelRmsWithClampingAndSilentNonFiniteSamples) {
  struct Case {
    const char* name;
    std::uint32_t channels;
    bool planar;
    std::vector<float> samples;
    float rms;
  };
  const Case cases[] = {
      {"one silent channel, one at 0.5", 2, false, {0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.5f}, 0.5f},
      {"the same, planar", 2, true, {0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f}, 0.5f},
      {"beyond full scale counts as full scale", 1, false, {2.0f, -3.0f}, 1.0f},
      {"non-finite samples are silent", 1, false, {kNaN, kInfinity, -kInfinity, 0.0f}, 0.0f},
      {"mono sine-like", 1, false, {0.5f, -0.5f, 0.5f, -0.5f}, 0.5f},
      {"empty", 1, false, {}, 0.0f},
      {"empty planar", 2, true, {}, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(loudest_rms(buffer(c.channels, c.planar, c.samples)), c.rms) << c.name;
  }
  // The louder of two unequal channels: rms of (0.6, 0.8) is √0.5.
  EXPECT_FLOAT_EQ(loudest_rms(buffer(2, false, {0.1f, 0.6f, 0.1f, 0.8f})), std::sqrt(0.5f));
}

}  // namespace
}  // namespace velunor::audio::pcm
