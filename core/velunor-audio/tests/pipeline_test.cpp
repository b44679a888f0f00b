#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "expect_broken.hpp"
#include "velunor/audio/duration_cap.hpp"
#include "velunor/audio/capture/pipeline.hpp"

namespace velunor::audio {
namespace {

using capture::AudioCapturePipeline;
using capture::TimestampContinuity;
using framing::AudioChunk;
using pcm::PcmBuffer;
using pcm::PcmFormat;

PcmBuffer buffer(std::uint32_t frames, std::uint32_t rate = 16000, std::uint32_t channels = 1, bool planar = false,
                 float value = 0.25f) {
  return *PcmBuffer::create(*PcmFormat::create(channels, planar, rate), frames,
                            std::vector<float>(std::size_t{frames} * channels, value));
}

std::vector<AudioChunk> consume(AudioCapturePipeline& pipeline, const PcmBuffer& b) {
  auto chunks = pipeline.consume(b);
  EXPECT_TRUE(chunks.has_value());
  return chunks.value_or(std::vector<AudioChunk>{});
}

struct Shape {
  std::size_t bytes;
  std::uint64_t sequence;
  bool final;
  friend bool operator==(const Shape&, const Shape&) = default;
};

std::vector<Shape> shapes(const std::vector<AudioChunk>& chunks) {
  std::vector<Shape> result;
  for (const AudioChunk& c : chunks) {
    result.push_back({c.bytes.size(), c.sequence, c.final});
  }
  return result;
}

// A 16000 Hz mono capture reaches the framer sample for sample.
TEST(AudioCapturePipeline, ChunksAndTheFinalRemainder) {
  struct Case {
    std::uint32_t samples;
    std::vector<Shape> consumed;
    std::vector<Shape> finished;
    std::uint64_t blocks;
  };
  const Case cases[] = {
      {1600, {{3200, 0, false}}, {}, 5},
      {1601, {{3200, 0, false}}, {{2, 1, true}}, 6},
      {1280, {}, {{2560, 0, true}}, 4},
      {0, {}, {}, 0},
  };
  for (const Case& c : cases) {
    AudioCapturePipeline pipeline;
    EXPECT_EQ(shapes(consume(pipeline, buffer(c.samples))), c.consumed) << c.samples;
    EXPECT_EQ(shapes(pipeline.finish()), c.finished) << c.samples;
    EXPECT_EQ(pipeline.taken(), c.samples);
    EXPECT_EQ(pipeline.blocks(), c.blocks) << c.samples;
    EXPECT_EQ(pipeline.chunks(), c.consumed.size() + c.finished.size());
    EXPECT_EQ(pipeline.input_frames(), c.samples);
  }
}

TEST(AudioCapturePipeline, ChunkBytesAreTheSamplesLittleEndian) {
  AudioCapturePipeline pipeline;
  consume(pipeline, buffer(1, 16000, 1, false, 0x1234 / 32768.0f));
  const auto last = pipeline.finish();
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].bytes, (std::vector<std::uint8_t>{0x34, 0x12}));
}

TEST(AudioCapturePipeline, FortyEightKilohertzStereoBecomesOneSecondOfChunks) {
  AudioCapturePipeline pipeline;
  std::size_t chunks = 0;
  for (int i = 0; i < 100; ++i) {
    chunks += consume(pipeline, buffer(480, 48000, 2)).size();
  }
  const auto last = pipeline.finish();
  // 16000 samples in all: ten whole chunks and no final one.
  EXPECT_EQ(chunks + last.size(), 10u);
  EXPECT_TRUE(last.empty() || !last.back().final);
  EXPECT_EQ(pipeline.taken(), 16000u);
  EXPECT_EQ(pipeline.input_frames(), 48000u);
}

TEST(AudioCapturePipeline, RefusesABufferInAnotherFormatAndStaysUnchanged) {
  struct Case {
    const char* name;
    PcmBuffer first;
    PcmBuffer second;
  };
  const Case cases[] = {
      {"another rate", buffer(480, 48000), buffer(441, 44100)},
      {"mono after stereo", buffer(480, 48000, 2), buffer(480, 48000, 1)},
      {"planar after interleaved", buffer(480, 48000, 2, false), buffer(480, 48000, 2, true)},
  };
  for (const Case& c : cases) {
    AudioCapturePipeline pipeline;
    consume(pipeline, c.first);
    const std::uint64_t taken = pipeline.taken();
    const auto refused = pipeline.consume(c.second);
    ASSERT_FALSE(refused.has_value()) << c.name;
    EXPECT_EQ(refused.error(), capture::AudioCaptureFailure{capture::AudioCaptureFailure::UnsupportedFormat{}})
        << c.name;
    EXPECT_EQ(pipeline.taken(), taken) << c.name;
    EXPECT_EQ(pipeline.input_frames(), c.first.frames()) << c.name;
    EXPECT_EQ(pipeline.format(), c.first.format()) << c.name;
    // The first format still flows.
    EXPECT_TRUE(pipeline.consume(c.first).has_value()) << c.name;
  }
}

TEST(AudioCapturePipeline, DropsEverythingPastTheSampleCap) {
  AudioCapturePipeline pipeline(16000);
  std::size_t chunks = 0;
  for (int i = 0; i < 20; ++i) {
    chunks += consume(pipeline, buffer(1000)).size();
  }
  EXPECT_EQ(chunks, 10u);
  EXPECT_EQ(pipeline.taken(), 16000u);
  EXPECT_TRUE(pipeline.finish().empty());
  EXPECT_EQ(pipeline.chunks(), 10u);
}

TEST(AudioCapturePipeline, CallerErrorsAreBrokenInvariants) {
  expect_broken([] { AudioCapturePipeline pipeline(0); }, "a dictation that holds nothing");
  AudioCapturePipeline pipeline;
  pipeline.finish();
  expect_broken([&] { (void)pipeline.consume(buffer(10)); }, "a buffer after the end");
  expect_broken([&] { pipeline.finish(); }, "a second end");
}

Duration ms(std::uint64_t millis) { return Duration::from_millis(millis); }

Duration at(std::uint64_t seconds, std::uint32_t nanoseconds) { return {seconds, nanoseconds}; }

TEST(TimestampContinuity, CountsOnlyGapsLongerThanABufferAndTwoMilliseconds) {
  struct Case {
    const char* name;
    std::vector<Duration> starts;  // of 10 ms buffers (480 frames at 48000 Hz)
    std::uint64_t gaps;
  };
  const Case cases[] = {
      {"back to back", {ms(0), ms(10), ms(20)}, 0},
      {"2.1 ms late", {ms(0), ms(10), ms(20), at(0, 32'100'000)}, 0},
      {"20 ms late", {ms(0), ms(10), ms(20), ms(50)}, 1},
      {"exactly 12 ms late", {ms(0), ms(22)}, 0},
      {"just over 12 ms late", {ms(0), at(0, 22'000'001)}, 1},
      {"early buffers count nothing", {ms(100), ms(50), ms(200)}, 1},
  };
  for (const Case& c : cases) {
    TimestampContinuity continuity;
    for (Duration start : c.starts) {
      continuity.observe(start, 480, 48000);
    }
    EXPECT_EQ(continuity.gaps(), c.gaps) << c.name;
  }
}

TEST(AudioDurationCap, ReachedWhenABufferEndsAtTheLimitFromTheFirstStart) {
  AudioDurationCap cap(Duration::from_millis(300'000));
  EXPECT_FALSE(cap.reached(ms(5'000), 480, 48000));
  EXPECT_FALSE(cap.reached(ms(304'980), 480, 48000));  // ends 299.99 s after the start
  EXPECT_TRUE(cap.reached(ms(304'990), 480, 48000));   // ends exactly 300 s after
  EXPECT_FALSE(cap.reached(ms(1'000), 480, 48000));    // ends before the first start
  // A rate of 0 counts as 1 frame per second.
  AudioDurationCap short_cap(ms(2'000));
  EXPECT_TRUE(short_cap.reached(ms(0), 2, 0));
}

TEST(Duration, ArithmeticOfWholeSecondsAndNanoseconds) {
  EXPECT_EQ(Duration::of_frames(480, 48000), ms(10));
  EXPECT_EQ(Duration::of_frames(44101, 44100), at(1, 22'675));
  EXPECT_EQ(at(1, 900'000'000).plus(at(2, 200'000'000)), at(4, 100'000'000));
  EXPECT_EQ(at(4, 100'000'000).saturating_minus(at(1, 900'000'000)), at(2, 200'000'000));
  EXPECT_EQ(ms(5).saturating_minus(ms(6)), Duration{});
  expect_broken([] { (void)at(UINT64_MAX, 999'999'999).plus(at(0, 1)); }, "overflow when adding durations");
}

TEST(Duration, SecondsBecomeACaptureTimeOnlyWhenTheyAreOne) {
  struct Case {
    double seconds;
    std::optional<Duration> time;
  };
  const std::vector<Case> cases{
      {0.0, at(0, 0)},
      {-0.0, at(0, 0)},
      {1.25, at(1, 250'000'000)},
      {0.9999999999, at(1, 0)},  // rounds up into the next second
      {1e-10, at(0, 0)},
      {9007199254740992.0, at(9007199254740992ULL, 0)},
      {18446744073709549568.0, at(18446744073709549568ULL, 0)},  // the largest double below 2^64
      {18446744073709551616.0, std::nullopt},
      {1e300, std::nullopt},
      {-1.0, std::nullopt},
      {-1e-300, std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
      {-std::numeric_limits<double>::infinity(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(Duration::from_seconds(c.seconds), c.time);
  }
}

}  // namespace
}  // namespace velunor::audio
