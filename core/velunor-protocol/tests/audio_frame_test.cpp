#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "velunor/protocol/audio_chunking.hpp"
#include "velunor/protocol/audio_frame.hpp"
#include "velunor/protocol/runtime/schema.hpp"

namespace velunor::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;

generated::EventId event_id(std::string_view text = "00112233-4455-4677-8899-aabbccddeeff") {
  auto id = generated::EventId::make(runtime::NativeText::from_text(text));
  EXPECT_TRUE(id) << text;
  return *id;
}

AudioFrame frame(Bytes pcm, std::uint32_t sequence = 0, std::uint64_t version = 1) {
  return AudioFrame{event_id(), std::move(pcm), version, sequence};
}

// The failure's wire form, or "ok".
template <class T>
std::string failure(const std::expected<T, generated::SessionFailure>& result) {
  return result ? std::string("ok") : runtime::schema::canonical_bytes(result.error());
}

constexpr std::string_view kMalformed = R"({"_tag":"InvalidAudio","reason":"malformedFrame"})";
constexpr std::string_view kOddLength = R"({"_tag":"InvalidAudio","reason":"unsupportedFormat"})";
constexpr std::string_view kTooLarge = R"({"_tag":"PayloadTooLarge","limit":"audioFrame","maxBytes":32768})";
constexpr std::string_view kOtherVersion = R"({"_tag":"IncompatibleClient","reason":"unsupportedProtocolVersion"})";

// A valid header (version 1, format 1, sequence 0, a valid event id) and
// `pcm_bytes` bytes of audio.
Bytes message(std::size_t pcm_bytes) {
  auto bytes = frame({}).encode();
  EXPECT_TRUE(bytes);
  bytes->resize(AudioFrame::header_bytes + pcm_bytes, 0x5A);
  return *bytes;
}

TEST(AudioFrame, HeaderHoldsVersionFormatSequenceAndEventIdBytes) {
  auto bytes = frame({0xAA, 0xBB}, 16909060).encode();
  ASSERT_TRUE(bytes) << failure(bytes);
  EXPECT_EQ(*bytes, (Bytes{0x01, 0x01,                                                  // version, format
                           0x01, 0x02, 0x03, 0x04,                                      // sequence, big-endian
                           0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x46, 0x77, 0x88, 0x99,  // event id
                           0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff,                          //
                           0xAA, 0xBB}));                                               // audio
  auto decoded = AudioFrame::decode(*bytes, 1);
  ASSERT_TRUE(decoded) << failure(decoded);
  EXPECT_EQ(*decoded, frame({0xAA, 0xBB}, 16909060));
  EXPECT_EQ(decoded->event_id.text(), "00112233-4455-4677-8899-aabbccddeeff");
  EXPECT_EQ(decoded->sequence, 16909060u);
}

TEST(AudioFrame, PayloadBoundsAndLengthsOnEncode) {
  struct Case {
    std::size_t pcm_bytes;
    std::uint64_t version;
    std::string_view outcome;
  };
  for (const auto& [pcm_bytes, version, expected] : {
           Case{0, 1, "ok"},
           Case{32746, 1, "ok"},
           // The odd length is found first, then the size.
           Case{32747, 1, kOddLength},
           Case{32748, 1, kTooLarge},
           Case{3, 1, kOddLength},
           Case{2, 0, kMalformed},
           Case{2, 255, "ok"},
           Case{2, 256, kMalformed},
       }) {
    SCOPED_TRACE(pcm_bytes);
    SCOPED_TRACE(version);
    auto bytes = frame(Bytes(pcm_bytes, 0x11), 7, version).encode();
    EXPECT_EQ(failure(bytes), expected);
    if (bytes) {
      EXPECT_EQ(bytes->size(), AudioFrame::header_bytes + pcm_bytes);
    }
  }
  auto largest = frame(Bytes(32746, 0x11)).encode();
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->size(), 32768u);
  auto empty = AudioFrame::decode(message(0), 1);
  ASSERT_TRUE(empty) << failure(empty);
  EXPECT_TRUE(empty->pcm.empty());
}

TEST(AudioFrame, DecodeRefusesInTheOrderOfItsChecks) {
  auto with = [](Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes[at] = value;
    return bytes;
  };
  struct Case {
    std::string_view name;
    Bytes bytes;
    std::uint64_t expected_version;
    std::string_view outcome;
  };
  Bytes zero_id = message(2);
  std::fill(zero_id.begin() + 6, zero_id.begin() + 22, std::uint8_t{0});
  for (const auto& [name, bytes, expected_version, expected] : {
           Case{"valid", message(2), 1, "ok"},
           Case{"largest", message(32746), 1, "ok"},
           // Too large before any header check, even with a zero version.
           Case{"too large", with(message(32747), 0, 0), 1, kTooLarge},
           Case{"short", Bytes(21, 1), 1, kMalformed},
           Case{"empty", Bytes{}, 1, kMalformed},
           Case{"version zero", with(message(2), 0, 0), 1, kMalformed},
           Case{"version zero expected", with(message(2), 0, 0), 0, kMalformed},
           Case{"other version", with(message(2), 0, 2), 1, kOtherVersion},
           Case{"other version and format", with(with(message(2), 0, 2), 1, 9), 1, kOtherVersion},
           Case{"format", with(message(2), 1, 2), 1, kMalformed},
           // Version digit 0: not an event id.
           Case{"zero event id", zero_id, 1, kMalformed},
           Case{"odd event id", with(message(2), 12, 0x06), 1, kMalformed},
           Case{"odd length", message(1), 1, kOddLength},
           Case{"odd length, bad id", with(message(1), 14, 0x00), 1, kMalformed},
       }) {
    SCOPED_TRACE(name);
    EXPECT_EQ(failure(AudioFrame::decode(bytes, expected_version)), expected);
  }
}

TEST(AudioFrame, DecodedFrameTakesTheExpectedVersion) {
  auto bytes = frame({1, 2, 3, 4}, 4294967295u, 200).encode();
  ASSERT_TRUE(bytes);
  auto decoded = AudioFrame::decode(*bytes, 200);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->protocol_version, 200u);
  EXPECT_EQ(decoded->sequence, 4294967295u);
  EXPECT_EQ(decoded->pcm, (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(failure(AudioFrame::decode(*bytes, 1)), kOtherVersion);
}

TEST(AudioFrame, DebugFormsShowNoAudio) {
  EXPECT_EQ(frame({9, 9}, 3).debug(),
            "AudioFrame { event_id: EventId { value: NativeText { units: [48, 48, 49, 49, 50, 50, 51, 51, 45, 52, "
            "52, 53, 53, 45, 52, 54, 55, 55, 45, 56, 56, 57, 57, 45, 97, 97, 98, 98, 99, 99, 100, 100, 101, 101, "
            "102, 102] } }, pcm: [REDACTED] (2 bytes), protocol_version: 1, sequence: 3 }");
  EXPECT_EQ(ChunkingState{true}.debug(), "ChunkingState { final_chunk: true }");
}

}  // namespace
}  // namespace velunor::protocol
