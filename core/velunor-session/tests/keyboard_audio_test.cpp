#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "velunor/session/keyboard/keyboard_audio.hpp"

namespace velunor::session::keyboard {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Chunks = std::vector<Bytes>;

Bytes counting(std::size_t count, std::size_t from = 0) {
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>((from + i) % 251);
  return bytes;
}

std::vector<std::size_t> sizes(const Chunks& chunks) {
  std::vector<std::size_t> out;
  for (const auto& chunk : chunks) out.push_back(chunk.size());
  return out;
}

TEST(KeyboardAudio, PairsBytesIntoSamplesAndCutsWholeChunks) {
  struct Case {
    const char* name;
    std::vector<std::size_t> pushes;
    bool finish;
    std::uint64_t count;
    std::vector<std::size_t> chunks;
  };
  const std::vector<Case> cases = {
      {"3 then 1 bytes pair the odd byte with the next", {3, 1}, false, 4, {}},
      {"6400 bytes are two whole chunks", {6400}, false, 6400, {3200, 3200}},
      {"6399 bytes keep 3198 and one byte back", {6399}, false, 6398, {3200}},
      {"6399 bytes then the finish drop the odd byte", {6399}, true, 6398, {3200, 3198}},
      {"a stop after 3300 bytes gives the last 100", {3300}, true, 3300, {3200, 100}},
      {"a finish with nothing held gives no chunk", {3200}, true, 3200, {3200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyboardAudio audio(1'000'000);
    Chunks chunks;
    Bytes all;
    std::size_t offset = 0;
    for (const auto size : c.pushes) {
      const auto bytes = counting(size, offset);
      offset += size;
      all.insert(all.end(), bytes.begin(), bytes.end());
      audio.push(bytes, chunks);
    }
    if (c.finish) audio.finish(chunks);
    EXPECT_EQ(audio.byte_count(), c.count);
    EXPECT_EQ(sizes(chunks), c.chunks);
    // The chunks are the pushed bytes in order, byte for byte.
    Bytes joined;
    for (const auto& chunk : chunks) joined.insert(joined.end(), chunk.begin(), chunk.end());
    EXPECT_TRUE(std::equal(joined.begin(), joined.end(), all.begin()));
  }
}

TEST(KeyboardAudio, AcceptsBytesOnlyUpToTheCap) {
  KeyboardAudio audio(9600);
  Chunks chunks;
  audio.push(counting(9000), chunks);
  audio.push(counting(1000, 9000), chunks);
  EXPECT_EQ(audio.byte_count(), 9600U);
  audio.push(counting(10), chunks);
  EXPECT_EQ(audio.byte_count(), 9600U);
  audio.finish(chunks);
  EXPECT_EQ(sizes(chunks), (std::vector<std::size_t>{3200, 3200, 3200}));
  EXPECT_EQ(chunks[2], counting(3200, 6400));
}

TEST(KeyboardAudio, ASampleBegunBelowAnOddCapIsTakenWhole) {
  // In two pushes: the held byte came below the cap and still pairs.
  KeyboardAudio split(3201);
  Chunks chunks;
  split.push(counting(3201), chunks);
  EXPECT_EQ(split.byte_count(), 3200U);
  split.push(counting(5, 3201), chunks);
  EXPECT_EQ(split.byte_count(), 3202U);
  split.finish(chunks);
  EXPECT_EQ(sizes(chunks), (std::vector<std::size_t>{3200, 2}));
  EXPECT_EQ(chunks[1], counting(2, 3200));
  // In one push.
  KeyboardAudio whole(3201);
  Chunks one;
  whole.push(counting(3300), one);
  EXPECT_EQ(whole.byte_count(), 3202U);
}

TEST(KeyboardAudio, NothingComesAfterTheFinish) {
  KeyboardAudio audio(1'000'000);
  Chunks chunks;
  audio.push(counting(700), chunks);
  audio.finish(chunks);
  ASSERT_EQ(sizes(chunks), (std::vector<std::size_t>{700}));
  audio.finish(chunks);
  audio.push(counting(6400), chunks);
  EXPECT_EQ(sizes(chunks), (std::vector<std::size_t>{700}));
  EXPECT_EQ(audio.byte_count(), 700U);
  EXPECT_TRUE(audio.finished());
}

}  // namespace
}  // namespace velunor::session::keyboard
