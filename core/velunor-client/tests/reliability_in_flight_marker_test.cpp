#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velunor/client/reliability/in_flight_marker.hpp"
#include "velunor/client/reliability/queue_format.hpp"

namespace velunor::client::reliability::in_flight {
namespace {

using format::ReliabilityQueueFormat;
using protocol::generated::ReliabilityChannel;
using protocol::generated::ReliabilityInstant;
using protocol::generated::ReliabilityStage;
using protocol::generated::ReliabilitySurface;
using protocol::generated::ReliabilityVersion;
using protocol::runtime::NativeText;

constexpr std::string_view kEvent = "0f8e6d2c-1b4a-4c3d-9e8f-7a6b5c4d3e2f";
constexpr std::string_view kSession = "6a1f0c3e-2b4d-4e5f-a617-28394a5b6c7d";

ReliabilityInFlightMarker sample_marker() {
  return ReliabilityInFlightMarker{*uuid(kEvent),
                                   ReliabilitySurface::production,
                                   ReliabilityStage::transcription,
                                   uuid(kSession),
                                   *ReliabilityInstant::make(NativeText::from_text("2025-03-01T09:30:00Z")),
                                   *ReliabilityVersion::make(NativeText::from_text("1.20.3")),
                                   4211,
                                   ReliabilityChannel::beta,
                                   15};
}

const std::string kSampleText = std::string("r1;") + std::string(kEvent) + ";production;transcription;" +
                                std::string(kSession) + ";2025-03-01T09:30:00Z;1.20.3;4211;beta;15";

// The sample's text with field `index` (0-based) replaced.
std::string with_field(std::size_t index, std::string_view value) {
  std::vector<std::string> fields;
  std::string rest = kSampleText;
  for (std::size_t at = rest.find(';'); at != std::string::npos; at = rest.find(';')) {
    fields.push_back(rest.substr(0, at));
    rest.erase(0, at + 1);
  }
  fields.push_back(rest);
  fields.at(index) = value;
  std::string joined;
  for (std::size_t i = 0; i < fields.size(); ++i) joined += (i == 0 ? "" : ";") + fields[i];
  return joined;
}

TEST(ReliabilityInFlightMarker, EncodesTenFieldsAndReadsThemBack) {
  EXPECT_EQ(sample_marker().encoded(), kSampleText);
  EXPECT_EQ(ReliabilityInFlightMarker::from_encoded(kSampleText), sample_marker());
}

TEST(ReliabilityInFlightMarker, EveryCombinationRoundTrips) {
  for (std::size_t surface = 0; surface < ReliabilitySurface::case_count; ++surface) {
    for (std::size_t stage = 0; stage < ReliabilityStage::case_count; ++stage) {
      for (std::size_t channel = 0; channel < ReliabilityChannel::case_count; ++channel) {
        for (const bool with_session : {false, true}) {
          ReliabilityInFlightMarker marker = sample_marker();
          marker.surface = static_cast<ReliabilitySurface::Case>(surface);
          marker.stage_reached = static_cast<ReliabilityStage::Case>(stage);
          marker.channel = static_cast<ReliabilityChannel::Case>(channel);
          if (!with_session) marker.session_id.reset();
          EXPECT_EQ(ReliabilityInFlightMarker::from_encoded(marker.encoded()), marker) << marker.encoded();
        }
      }
    }
  }
}

TEST(ReliabilityInFlightMarker, ADashIsNoSessionAndAnEmptySessionIsRefused) {
  const auto marker = ReliabilityInFlightMarker::from_encoded(with_field(4, "-"));
  ASSERT_TRUE(marker);
  EXPECT_FALSE(marker->session_id);
  EXPECT_FALSE(ReliabilityInFlightMarker::from_encoded(with_field(4, "")));
}

TEST(ReliabilityInFlightMarker, FieldsOutOfFormOrRangeAreRefused) {
  struct Case {
    std::size_t field;
    std::string_view value;
    bool accepted;
  };
  const Case cases[] = {
      {0, "R1", false},
      {0, "r2", false},
      {1, "0F8E6D2C-1B4A-4C3D-9E8F-7A6B5C4D3E2F", false},
      {1, "0f8e6d2c-1b4a-1c3d-9e8f-7a6b5c4d3e2f", false},
      {2, "Practice", false},
      {2, "practice", true},
      {3, "Transcription", false},
      {3, "", false},
      {5, "2025-03-01T09:30:00.000Z", false},
      {6, "1.20", false},
      {6, "1.02.3", false},
      {7, "0", false},
      {7, "1", true},
      {7, "2147483647", true},
      {7, "2147483648", false},
      {7, "+4211", false},
      {7, "04211", false},
      {8, "Beta", false},
      {8, "unknown", true},
      {9, "13", false},
      {9, "14", true},
      {9, "99", true},
      {9, "100", false},
      {9, "014", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReliabilityInFlightMarker::from_encoded(with_field(c.field, c.value)).has_value(), c.accepted)
        << "field " << c.field << " = \"" << c.value << "\"";
  }
}

TEST(ReliabilityInFlightMarker, NineOrElevenPartsAreRefused) {
  const std::string nine = kSampleText.substr(0, kSampleText.rfind(';'));
  EXPECT_FALSE(ReliabilityInFlightMarker::from_encoded(nine));
  EXPECT_FALSE(ReliabilityInFlightMarker::from_encoded(kSampleText + ";15"));
  EXPECT_FALSE(ReliabilityInFlightMarker::from_encoded(kSampleText + ";"));
  EXPECT_FALSE(ReliabilityInFlightMarker::from_encoded(""));
}

TEST(ReliabilityInFlightMarker, DebugNamesTheFields) {
  const std::string debug = sample_marker().debug();
  for (std::string_view name : {"event_id", "surface", "stage_reached", "session_id", "started_at", "client_version",
                                "client_build", "channel", "os_major"}) {
    EXPECT_NE(debug.find(std::string(name) + ": "), std::string::npos) << name;
  }
}

TEST(CanonicalInteger, AcceptsOnlyTheCanonicalDecimalInsideTheRange) {
  struct Case {
    std::string_view text;
    std::int64_t min;
    std::int64_t max;
    std::optional<std::int64_t> expected;
  };
  constexpr std::int64_t low = INT64_MIN;
  constexpr std::int64_t high = INT64_MAX;
  const Case cases[] = {
      {"", low, high, std::nullopt},
      {"+", low, high, std::nullopt},
      {"-", low, high, std::nullopt},
      {"0", low, high, 0},
      {"-0", low, high, std::nullopt},
      {"+5", low, high, std::nullopt},
      {"05", low, high, std::nullopt},
      {"-5", low, high, -5},
      {"5 ", low, high, std::nullopt},
      {"1e3", low, high, std::nullopt},
      {"9223372036854775807", low, high, high},
      {"9223372036854775808", low, high, std::nullopt},
      {"-9223372036854775808", low, high, low},
      {"-9223372036854775809", low, high, std::nullopt},
      {"99999999999999999999", low, high, std::nullopt},
      {"14", 14, 99, 14},
      {"13", 14, 99, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(canonical_integer(c.text, c.min, c.max), c.expected) << '"' << c.text << '"';
  }
}

const std::string kPartition = ReliabilityQueueFormat::partition("device-1");

TEST(ReliabilityMarkerLine, CarriesThePartitionAndTheMarker) {
  const std::string line = ReliabilityQueueFormat::marker_line(sample_marker(), kPartition);
  EXPECT_EQ(line, "p1;" + kPartition + ";" + kSampleText);
  const auto read = ReliabilityQueueFormat::marker(line);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->partition, kPartition);
  EXPECT_EQ(read->marker, sample_marker());
}

TEST(ReliabilityMarkerLine, DamagedLinesAreRefused) {
  const std::string tail = ";" + kSampleText;
  std::string upper = kPartition;
  upper[upper.find_first_of("abcdef")] = 'A';
  const std::string refused[] = {
      "p1;" + upper + tail,
      "p1;" + kPartition.substr(1) + tail,
      "p1;" + kPartition + "0" + tail,
      "P1;" + kPartition + tail,
      "p2;" + kPartition + tail,
      "p1" + kPartition + tail,
      "p1;" + kPartition + ";" + with_field(9, "100"),
      "p1;" + kPartition + tail + "\xff",
  };
  for (const std::string& line : refused) EXPECT_FALSE(ReliabilityQueueFormat::marker(line)) << line;
}

TEST(ReliabilityMarkerLine, StaysWellUnderTheReadLimit) {
  // The longest values of every field still leave the line far below the
  // 512 bytes read back; a longer file is refused before it is split.
  ReliabilityInFlightMarker longest = sample_marker();
  longest.surface = ReliabilitySurface::production;
  longest.stage_reached = ReliabilityStage::clipboardRestoration;
  longest.client_version = *ReliabilityVersion::make(NativeText::from_text("9999.9999.9999"));
  longest.client_build = 2147483647;
  longest.channel = ReliabilityChannel::privateAlpha;
  const std::string line = ReliabilityQueueFormat::marker_line(longest, kPartition);
  EXPECT_LE(line.size(), 239u);
  EXPECT_TRUE(ReliabilityQueueFormat::marker(line));
  EXPECT_FALSE(ReliabilityQueueFormat::marker(line + std::string(513 - line.size(), ';')));
}

}  // namespace
}  // namespace velunor::client::reliability::in_flight
