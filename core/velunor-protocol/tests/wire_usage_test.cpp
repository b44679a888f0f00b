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

}  // namespace
}  // namespace velunor::protocol::generated
