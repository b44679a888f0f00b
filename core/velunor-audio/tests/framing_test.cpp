#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "expect_broken.hpp"
#include "velunor/audio/framing/block_framer.hpp"
#include "velunor/audio/framing/chunk_batcher.hpp"

namespace velunor::audio::framing {
namespace {

TEST(AudioBlockFramer, CutsLittleEndianBlocksOf640Bytes) {
  AudioBlockFramer framer;
  EXPECT_EQ(framer.push(0x1234), std::nullopt);
  EXPECT_EQ(framer.push(-2), std::nullopt);
  for (int i = 2; i < 319; ++i) {
    ASSERT_EQ(framer.push(0), std::nullopt) << i;
  }
  const std::optional<AudioBlock> block = framer.push(0x7FFF);
  ASSERT_TRUE(block.has_value());
  ASSERT_EQ(block->size(), kBlockBytes);
  EXPECT_EQ((std::vector<std::uint8_t>(block->begin(), block->begin() + 4)),
            (std::vector<std::uint8_t>{0x34, 0x12, 0xFE, 0xFF}));
  EXPECT_EQ((*block)[638], 0xFF);
  EXPECT_EQ((*block)[639], 0x7F);
  EXPECT_EQ(framer.flush(), std::nullopt);
  framer.push(1);
  EXPECT_EQ(framer.flush(), (AudioBlock{0x01, 0x00}));
  EXPECT_EQ(framer.flush(), std::nullopt);
}

AudioBlock block(std::size_t bytes, std::uint8_t fill = 0) { return AudioBlock(bytes, fill); }

TEST(AudioChunkBatcher, FiveBlocksMakeANumberedChunk) {
  AudioChunkBatcher batcher;
  for (std::uint64_t sequence = 0; sequence < 2; ++sequence) {
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(batcher.add(block(kBlockBytes, static_cast<std::uint8_t>(i))), std::nullopt);
    }
    const auto chunk = batcher.add(block(kBlockBytes, 4));
    ASSERT_TRUE(chunk.has_value());
    EXPECT_EQ(chunk->bytes.size(), kChunkBytes);
    EXPECT_EQ(chunk->bytes[0], 0);
    EXPECT_EQ(chunk->bytes[kChunkBytes - 1], 4);
    EXPECT_EQ(chunk->sequence, sequence);
    EXPECT_FALSE(chunk->final);
  }
  EXPECT_EQ(batcher.sequence(), 2u);
}

TEST(AudioChunkBatcher, FinishMakesAFinalChunkOfWhatRemains) {
  struct Case {
    const char* name;
    std::size_t whole_blocks;
    std::optional<std::size_t> partial;
    std::optional<std::size_t> final_bytes;
  };
  const Case cases[] = {
      {"nothing", 0, std::nullopt, std::nullopt},
      {"four blocks", 4, std::nullopt, 2560},
      {"a partial block", 0, 2, 2},
      {"four blocks and a partial one", 4, 638, 3198},
      {"a whole chunk then nothing", 5, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    AudioChunkBatcher batcher;
    for (std::size_t i = 0; i < c.whole_blocks; ++i) {
      batcher.add(block(kBlockBytes));
    }
    const std::uint64_t sequence = batcher.sequence();
    const auto last = batcher.finish(c.partial ? std::optional(block(*c.partial)) : std::nullopt);
    ASSERT_EQ(last.has_value(), c.final_bytes.has_value()) << c.name;
    if (last) {
      EXPECT_EQ(last->bytes.size(), *c.final_bytes) << c.name;
      EXPECT_EQ(last->sequence, sequence) << c.name;
      EXPECT_TRUE(last->final) << c.name;
      EXPECT_EQ(batcher.sequence(), sequence + 1) << c.name;
    }
  }
}

TEST(AudioChunkBatcher, MalformedBlocksAndSecondEndsAreBrokenInvariants) {
  AudioChunkBatcher batcher;
  expect_broken([&] { batcher.add(block(638)); }, "a partial block, or a block after the end");
  expect_broken([&] { batcher.finish(block(0)); }, "a whole or empty block as the partial one");
  expect_broken([&] { batcher.finish(block(kBlockBytes)); }, "a whole or empty block as the partial one");
  batcher.finish(std::nullopt);
  expect_broken([&] { batcher.add(block(kBlockBytes)); }, "a partial block, or a block after the end");
  expect_broken([&] { batcher.finish(std::nullopt); }, "a second end");
}

TEST(AudioChunk, DebugFormShowsTheLengthNotTheAudio) {
  const AudioChunk chunk{std::vector<std::uint8_t>{0x34, 0x12}, 1, true};
  EXPECT_EQ(debug_form(chunk), "AudioChunk { sequence: 1, bytes: 2, final: true }");
}

}  // namespace
}  // namespace velunor::audio::framing
