#include <gtest/gtest.h>

#include <string>

#include "live_test_support.hpp"
#include "velunor/protocol/generated/dictation_actions.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace {

using live_test::canonical_sample;
using live_test::detailed;
using live_test::expect_detailed;
using live_test::json_string;
using live_test::repeat;
using runtime::NativeText;
using wire_test::outcome;

TEST(DictationActionsFamily, EveryTypeRoundTripsThroughItsCanonicalBytes) {
  live_test::expect_samples({
      {"NonEmptyRange", R"({"start":2,"end":5})", &canonical_sample<NonEmptyRange>},
      {"ActionText", R"("Hello, world")", &canonical_sample<ActionText>},
  });
}

TEST(NonEmptyRange, HoldsAtLeastOneCodeUnit) {
  EXPECT_EQ(detailed(NonEmptyRange::make(0, 1)), "ok");
  EXPECT_EQ(detailed(NonEmptyRange::make(5, 5)), "Filter at (root) on end: range must not be empty");
  // A reversed range is refused for its order, not for being empty.
  EXPECT_EQ(detailed(NonEmptyRange::make(6, 5)), "Filter at (root) on end: end must not precede start");
  EXPECT_EQ(detailed(NonEmptyRange::make(-1, 5)), "Filter at start: expected a value greater than or equal to 0");
  EXPECT_EQ(detailed(NonEmptyRange::make(1, std::int64_t{1} << 53)), "Filter at end: expected an integer");
  expect_detailed<NonEmptyRange>({
      {R"({"start":-1,"end":1})", "Filter at start: expected a value greater than or equal to 0"},
      {R"({"start":1.5,"end":2})", "Filter at start: expected an integer"},
      {R"({"start":9007199254740992,"end":9007199254740993})", "Filter at start: expected an integer"},
      {R"({"start":9007199254740990,"end":9007199254740991})", "ok"},
      {R"({"start":"1","end":2})", "InvalidType at start"},
      {R"({"start":1})", "MissingKey at end"},
      {R"({"start":3,"end":-3})", "Filter at end: expected a value greater than or equal to 0"},
  });
  auto range = wire_test::decoded<NonEmptyRange>(R"({"end":2,"start":1.0})");
  ASSERT_TRUE(range);
  EXPECT_EQ(range->start(), 1);
  EXPECT_EQ(runtime::schema::canonical_bytes(*range), R"({"start":1,"end":2})");
  const auto refused = runtime::schema::from_json<NonEmptyRange>(wire_test::parse(R"({"start":4,"end":4})"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().violation()->expected, std::nullopt);
}

TEST(ActionText, NonEmptyWellFormedAndAtMost8000Characters) {
  const std::string astral = "\\ud83d\\ude00";
  wire_test::expect_outcomes<ActionText>({
      {R"(" ")", "ok"},
      {R"("")", "Filter at (root): expected a value with a length of at least 1"},
      {json_string(repeat(astral, 8000)), "ok"},
      {json_string(repeat("a", 8000)), "ok"},
      {json_string(repeat("a", 8001)), "Filter at (root): expected at most 8000 Unicode scalar values"},
      // Well-formedness comes first, even for an over-long text.
      {json_string(repeat("a", 8001) + "\\ud83d"), "Filter at (root): expected well-formed Unicode text"},
      {R"("a\ude00b")", "Filter at (root): expected well-formed Unicode text"},
      {"null", "InvalidType at (root)"},
  });
  EXPECT_EQ(outcome(ActionText::make(NativeText())), "Filter at (root): expected a value with a length of at least 1");
  auto text = ActionText::make(NativeText::from_text("dictated words"));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), "dictated words");
  EXPECT_EQ(text->debug(), "ActionText { value: [REDACTED] }");
}

}  // namespace
}  // namespace velunor::protocol::generated
