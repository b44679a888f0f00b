#include <gtest/gtest.h>

#include <string>

#include "account_test_support.hpp"
#include "velunor/protocol/generated/usage.hpp"

namespace velunor::protocol::generated {
namespace {

using account_test::expect_explained;

constexpr std::string_view kWrongUnit = "Filter at (root) on unit: unit must be the metric's own unit";

TEST(UsageEntry, EachMetricHasItsOwnUnit) {
  expect_explained<UsageEntry>({
      {R"({"metric":"dictationMs","unit":"milliseconds","quantity":0})", "ok"},
      {R"({"metric":"dictations","unit":"count","quantity":12})", "ok"},
      {R"({"metric":"words","unit":"words","quantity":9007199254740991})", "ok"},
      {R"({"metric":"words","unit":"count","quantity":5})", kWrongUnit},
      {R"({"metric":"dictations","unit":"words","quantity":5})", kWrongUnit},
      {R"({"metric":"dictationMs","unit":"count","quantity":5})", kWrongUnit},
      {R"({"metric":"Words","unit":"words","quantity":5})", "AnyOf at metric"},
      {R"({"metric":"words","unit":null,"quantity":5})", "AnyOf at unit"},
      {R"({"metric":"words","unit":"words"})", "MissingKey at quantity"},
  });
}

TEST(UsageQuantity, IsAWholeNumberNotBelowZero) {
  expect_explained<UsageQuantity>({
      {"0", "ok"},
      {"3.0", "ok"},
      {"9007199254740991", "ok"},
      {"-1", "Filter at (root): expected a value greater than or equal to 0"},
      {"2.5", "Filter at (root): expected an integer"},
      // Beyond 2^53 a binary64 no longer counts every whole number.
      {"9007199254740992", "Filter at (root): expected an integer"},
      {"1e300", "Filter at (root): expected an integer"},
      {R"("3")", "InvalidType at (root)"},
      {"null", "InvalidType at (root)"},
  });
  auto three = wire_test::decoded<UsageEntry>(R"({"metric":"words","unit":"words","quantity":3.0})");
  ASSERT_TRUE(three);
  EXPECT_EQ(three->quantity().value(), 3);
  EXPECT_EQ(runtime::schema::canonical_bytes(*three), R"({"metric":"words","unit":"words","quantity":3})");
}

TEST(UsageDisplay, FiguresAreOptionalWholeNumbers) {
  expect_explained<UsageDisplay>({
      {R"({"periodKind":"calendarMonth","words":120,"dictationMinutes":4,"wordsPerMinute":30,"empty":false})", "ok"},
      {R"({"periodKind":"calendarMonth","empty":true})", "ok"},
      {R"({"periodKind":"month","empty":true})", "InvalidType at periodKind"},
      {R"({"periodKind":"calendarMonth","words":null,"empty":true})", "InvalidType at words"},
      {R"({"periodKind":"calendarMonth","dictationMinutes":-2,"empty":true})",
       "Filter at dictationMinutes: expected a value greater than or equal to 0"},
      {R"({"periodKind":"calendarMonth","wordsPerMinute":9007199254740992,"empty":true})",
       "Filter at wordsPerMinute: expected an integer"},
      {R"({"periodKind":"calendarMonth","empty":"no"})", "InvalidType at empty"},
      {R"({"periodKind":"calendarMonth"})", "MissingKey at empty"},
  });
  auto bare = wire_test::decoded<UsageDisplay>(R"({"empty":true,"periodKind":"calendarMonth"})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->words(), std::nullopt);
  EXPECT_EQ(runtime::schema::canonical_bytes(*bare), R"({"periodKind":"calendarMonth","empty":true})");
  auto full = wire_test::decoded<UsageDisplay>(
      R"({"periodKind":"calendarMonth","words":120.0,"dictationMinutes":4,"wordsPerMinute":30,"empty":false})");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->words(), 120);
  EXPECT_EQ(full->debug(),
            "UsageDisplay { words: Some(120), dictation_minutes: Some(4), words_per_minute: Some(30), empty: false }");
}

TEST(UsagePeriod, EndDoesNotPrecedeStart) {
  expect_explained<UsagePeriod>({
      {R"({"start":"2024-05-01T00:00:00Z","end":"2024-06-01T00:00:00Z"})", "ok"},
      {R"({"start":"2024-05-01T00:00:00Z","end":"2024-05-01T00:00:00.000Z"})", "ok"},
      {R"({"start":"2024-05-01T00:00:00Z","end":"2024-04-30T23:59:59Z"})",
       "Filter at (root) on end: end must not precede start"},
      {R"({"start":"2024-05-01T00:00:00Z","end":"2024-02-30T00:00:00Z"})",
       "Filter at end: expected a real instant in canonical form"},
      {R"({"start":"2024-05-01T00:00:00Z"})", "MissingKey at end"},
  });
}

constexpr std::string_view kPeriod = R"("period":{"start":"2024-05-01T00:00:00Z","end":"2024-06-01T00:00:00Z"})";

std::string summary(std::string_view entries, std::string_view rest = "") {
  return "{" + std::string(kPeriod) + R"(,"entries":)" + std::string(entries) + std::string(rest) + "}";
}

TEST(UsageSummaryResponse, EachMetricAppearsAtMostOnce) {
  expect_explained<UsageSummaryResponse>({
      {summary("[]"), "ok"},
      {summary(
           R"([{"metric":"words","unit":"words","quantity":10},{"metric":"dictations","unit":"count","quantity":2}])"),
       "ok"},
      {summary(R"([{"metric":"words","unit":"words","quantity":10},{"metric":"words","unit":"words","quantity":2}])"),
       "Filter at (root) on entries: each metric may appear at most once"},
      // A bad item ends the decode before the uniqueness check.
      {summary(R"([{"metric":"words","unit":"words","quantity":10},{"metric":"words","unit":"count","quantity":2}])"),
       "Filter at entries/1 on unit: unit must be the metric's own unit"},
      {summary("{}"), "InvalidType at entries"},
      {summary("[]", R"(,"display":{"periodKind":"month","empty":true})"), "InvalidType at display/periodKind"},
      {summary("[]", R"(,"display":null)"), "InvalidType at display"},
      {R"({"entries":[]})", "MissingKey at period"},
  });
}

TEST(UsageSummaryResponse, WritesDisplayOnlyWhenPresent) {
  auto bare = wire_test::decoded<UsageSummaryResponse>(summary("[]"));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->display(), std::nullopt);
  EXPECT_EQ(runtime::schema::canonical_bytes(*bare), summary("[]"));

  auto full = wire_test::decoded<UsageSummaryResponse>(
      summary(R"([{"metric":"dictationMs","unit":"milliseconds","quantity":61000.0}])",
              R"(,"display":{"periodKind":"calendarMonth","dictationMinutes":1,"empty":false})"));
  ASSERT_TRUE(full);
  EXPECT_EQ(runtime::schema::canonical_bytes(*full),
            summary(R"([{"metric":"dictationMs","unit":"milliseconds","quantity":61000}])",
                    R"(,"display":{"periodKind":"calendarMonth","dictationMinutes":1,"empty":false})"));
}

TEST(UsageSummaryResponse, MakeRefusesARepeatedMetric) {
  auto words = wire_test::decoded<UsageEntry>(R"({"metric":"words","unit":"words","quantity":10})");
  auto dictations = wire_test::decoded<UsageEntry>(R"({"metric":"dictations","unit":"count","quantity":2})");
  auto period = wire_test::decoded<UsagePeriod>(R"({"start":"2024-05-01T00:00:00Z","end":"2024-06-01T00:00:00Z"})");
  auto display = wire_test::decoded<UsageDisplay>(R"({"periodKind":"calendarMonth","words":10,"empty":false})");
  ASSERT_TRUE(words && dictations && period && display);
  auto made = UsageSummaryResponse::make(*period, {*words, *dictations}, *display);
  ASSERT_TRUE(made) << made.error().display();
  EXPECT_EQ(made->entries().size(), 2U);
  EXPECT_EQ(made->display(), display);
  wire_test::expect_round_trip(*made);
  EXPECT_EQ(account_test::explained(UsageSummaryResponse::make(*period, {*words, *dictations, *words}, std::nullopt)),
            "Filter at (root) on entries: each metric may appear at most once");
}

TEST(UsageFamily, EveryTypeRoundTrips) {
  account_test::expect_round_trips({
      account_test::round_trip<UsageMetric>(R"("dictationMs")"),
      account_test::round_trip<UsageUnit>(R"("milliseconds")"),
      account_test::round_trip<UsagePeriodKind>(R"("calendarMonth")"),
      account_test::round_trip<UsageQuantity>("42"),
      account_test::round_trip<UsageEntry>(R"({"metric":"words","unit":"words","quantity":5})"),
      account_test::round_trip<UsageDisplay>(R"({"periodKind":"calendarMonth","empty":true})"),
      account_test::round_trip<UsageDisplay>(
          R"({"periodKind":"calendarMonth","words":1,"dictationMinutes":2,"wordsPerMinute":3,"empty":false})"),
      account_test::round_trip<UsagePeriod>(R"({"start":"2024-05-01T00:00:00Z","end":"2024-05-01T00:00:00Z"})"),
      account_test::round_trip<UsageSummaryResponse>(summary("[]")),
      account_test::round_trip<UsageSummaryResponse>(summary(
          R"([{"metric":"dictations","unit":"count","quantity":3},{"metric":"words","unit":"words","quantity":9}])",
          R"(,"display":{"periodKind":"calendarMonth","words":9,"empty":false})")),
  });
}

}  // namespace
}  // namespace velunor::protocol::generated
