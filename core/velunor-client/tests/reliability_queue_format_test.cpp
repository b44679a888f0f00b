#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "velunor/client/reliability/queue_format.hpp"
#include "velunor/protocol/text/measures.hpp"

namespace velunor::client::reliability::format {
namespace {

using protocol::generated::ReliabilityInstant;
using protocol::runtime::NativeText;

ReliabilityInstant instant_of(std::string_view text) {
  return *ReliabilityInstant::make(NativeText::from_text(text));
}

TEST(ReliabilityQueueFormatDate, ConvertsRealDatesOnly) {
  struct Case {
    std::string_view text;
    std::optional<std::int64_t> seconds;
  };
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2024-02-29T23:59:59Z", 1709251199},
      {"2000-02-29T00:00:00Z", 951782400},
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"2100-02-29T00:00:00Z", std::nullopt},
      {"2024-04-31T00:00:00Z", std::nullopt},
      {"2024-04-30T00:00:00Z", 1714435200},
      {"2024-13-01T00:00:00Z", std::nullopt},
      {"2024-00-01T00:00:00Z", std::nullopt},
      {"2024-01-00T00:00:00Z", std::nullopt},
      {"2024-01-01T24:00:00Z", std::nullopt},
      {"2024-01-01T23:60:00Z", std::nullopt},
      {"2024-01-01T23:59:60Z", std::nullopt},
      {"1969-12-31T23:59:59Z", -1},
      {"0000-01-01T00:00:00Z", -62167219200},
      {"9999-12-31T23:59:59Z", 253402300799},
  };
  for (const Case& c : cases) EXPECT_EQ(ReliabilityQueueFormat::date(instant_of(c.text)), c.seconds) << c.text;
}

TEST(ReliabilityQueueFormatInstant, FormatsSecondsAndRefusesYearsOutsideFourDigits) {
  struct Case {
    std::int64_t epoch_ms;
    std::optional<std::string_view> text;
  };
  const Case cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {999, "1970-01-01T00:00:00Z"},
      {-1, "1969-12-31T23:59:59Z"},
      {-1000, "1969-12-31T23:59:59Z"},
      {-1001, "1969-12-31T23:59:58Z"},
      {1709251199999, "2024-02-29T23:59:59Z"},
      {253402300799999, "9999-12-31T23:59:59Z"},
      {253402300800000, std::nullopt},
      {-62167219200000, "0000-01-01T00:00:00Z"},
      {-62167219200001, std::nullopt},
      {INT64_MAX, std::nullopt},
      {INT64_MIN, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = ReliabilityQueueFormat::instant(c.epoch_ms);
    ASSERT_EQ(got.has_value(), c.text.has_value()) << c.epoch_ms;
    if (got) {
      EXPECT_EQ(got->text(), *c.text) << c.epoch_ms;
      EXPECT_EQ(ReliabilityQueueFormat::date(*got), c.epoch_ms / 1000 - (c.epoch_ms % 1000 < 0 ? 1 : 0));
    }
  }
}

TEST(ReliabilityQueueFormatPartition, IsAStableLowercaseDigestPerDevice) {
  const std::string first = ReliabilityQueueFormat::partition("device-1");
  EXPECT_TRUE(is_partition(first)) << first;
  EXPECT_EQ(ReliabilityQueueFormat::partition("device-1"), first);
  EXPECT_NE(ReliabilityQueueFormat::partition("device-2"), first);
  // Stored files depend on the label: a change of it must fail here.
  EXPECT_EQ(ReliabilityQueueFormat::partition(""),
            protocol::text::sha256_hex(std::string_view("velunor.reliability.partition.v1\0", 33)));
}

TEST(ReliabilityQueueFormatPartition, RecognisesOnlyTheSixtyFourDigitForm) {
  const std::string digits(64, 'a');
  EXPECT_TRUE(is_partition(digits));
  EXPECT_FALSE(is_partition(digits.substr(1)));
  EXPECT_FALSE(is_partition(digits + "0"));
  EXPECT_FALSE(is_partition("A" + digits.substr(1)));
  EXPECT_FALSE(is_partition("g" + digits.substr(1)));
}

TEST(ReliabilityQueueFormatEventId, IsAFreshVersionFourIdentifier) {
  std::set<std::string> seen;
  for (int i = 0; i < 32; ++i) {
    const auto id = ReliabilityQueueFormat::new_event_id();
    ASSERT_TRUE(id);
    seen.insert(id->text());
  }
  EXPECT_EQ(seen.size(), 32u);
}

}  // namespace
}  // namespace velunor::client::reliability::format
