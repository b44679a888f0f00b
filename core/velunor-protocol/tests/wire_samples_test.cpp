#include <gtest/gtest.h>

#include <string>

#include "velunor/protocol/generated/wire_samples.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "wire_test_support.hpp"

// The sample family holds one type per shape that no production family uses
// yet; these tests pin the generated walk of each shape.

namespace velunor::protocol::generated {
namespace {

using json::JsonValue;
using runtime::NativeText;
using wire_test::expect_outcomes;
using wire_test::expect_round_trip;
using wire_test::outcome;

TEST(GeneratedUnion, DiscriminatedByOneKey) {
  expect_outcomes<SampleByType>({
      {R"({"type":"item","count":3})", "ok"},
      {R"({"type":"other","flag":false})", "ok"},
      // A chosen member's own failure is the union's.
      {R"({"type":"item"})", "MissingKey at count"},
      {R"({"type":"other","flag":"no"})", "InvalidType at flag"},
      // No discriminator, an unknown one, or no object: AnyOf at the union.
      {R"({"count":3})", "AnyOf at (root)"},
      {R"({"type":"Item","count":3})", "AnyOf at (root)"},
      {R"({"type":null})", "AnyOf at (root)"},
      {"[]", "AnyOf at (root)"},
  });
  expect_outcomes<SampleHolder>({
      {R"({"app":{"bundleId":"a.b"},"choice":{"kind":"item"}})", "AnyOf at choice"},
  });
  auto item = wire_test::decoded<SampleByType>(R"({"count":3.0,"type":"item"})");
  ASSERT_TRUE(item);
  ASSERT_TRUE(std::holds_alternative<SampleItem>(item->value()));
  EXPECT_EQ(std::get<SampleItem>(item->value()).count().value(), 3);
  EXPECT_EQ(runtime::schema::canonical_bytes(*item), R"({"type":"item","count":3})");
  EXPECT_EQ(item->debug(), "Item(SampleItem { count: SampleCount { value: 3 } })");
  expect_round_trip(*item);
  EXPECT_NE(*item, SampleByType(*wire_test::decoded<SampleOther>(R"({"type":"other","flag":true})")));
}

TEST(GeneratedUnion, DiscriminatedByTwoKeys) {
  expect_outcomes<SampleByTwoKeys>({
      {R"({"type":"keyed","contract":"api-policy-2"})", "ok"},
      {R"({"type":"other","flag":true})", "ok"},
      // A member is chosen only when all its discriminators match.
      {R"({"type":"keyed","contract":"api-policy-1"})", "AnyOf at (root)"},
      {R"({"type":"keyed"})", "AnyOf at (root)"},
  });
  auto keyed = wire_test::decoded<SampleByTwoKeys>(R"({"type":"keyed","contract":"api-policy-2"})");
  ASSERT_TRUE(keyed);
  EXPECT_EQ(keyed->debug(),
            "SampleKeyed(SampleKeyed { contract: NativeText { units: [97, 112, 105, 45, 112, 111, 108, 105, 99, "
            "121, 45, 50] } })");
  expect_round_trip(*keyed);
}

TEST(GeneratedUnion, TriedMemberByMember) {
  expect_outcomes<SampleTried>({
      {"4", "ok"},
      {R"({"type":"item","count":4})", "ok"},
      // Each member failed on its kind: AnyOf at the union.
      {R"("4")", "AnyOf at (root)"},
      // The number got past its kind and failed a check: that failure is kept.
      {"11", "Filter at (root): expected a value between 0 and 10"},
      // The record got past its shape and failed inside.
      {R"({"type":"item","count":-1})", "Filter at count: expected a value between 0 and 10"},
  });
  auto number = wire_test::decoded<SampleTried>("4");
  ASSERT_TRUE(number);
  EXPECT_EQ(number->debug(), "SampleCount(SampleCount { value: 4 })");
  expect_round_trip(*number);
}

constexpr std::string_view kLists = R"({"counts":[1,2],"names":["a","b"],"start":1,"end":2,"only":"only"})";

TEST(GeneratedArray, ItemsLengthAndNonEmpty) {
  expect_outcomes<SampleLists>({
      {kLists, "ok"},
      {R"({"counts":[],"names":[],"start":1,"end":2,"only":"only"})", "MissingKey at counts/0"},
      {R"({"counts":{},"names":[],"start":1,"end":2,"only":"only"})", "InvalidType at counts"},
      {R"({"counts":[1,2,"3"],"names":[],"start":1,"end":2,"only":"only"})", "InvalidType at counts/2"},
      {R"({"counts":[1],"names":["a","b","c"],"start":1,"end":2,"only":"only"})",
       "Filter at names: expected at most 2 elements"},
      {R"({"counts":[1],"names":[],"modes":["on","api-policy-2","of"],"start":1,"end":2,"only":"only"})",
       "AnyOf at modes/2"},
  });
}

TEST(GeneratedRecord, InlineMemberChecksRecordChecksAndPlainLiterals) {
  expect_outcomes<SampleLists>({
      {R"({"counts":[1],"names":[],"note":"12345","start":0,"end":0,"only":"only"})", "ok"},
      {R"({"counts":[1],"names":[],"note":"123456","start":0,"end":0,"only":"only"})",
       "Filter at note: expected at most 5 Unicode scalar values"},
      {R"({"counts":[1],"names":[],"start":-1,"end":0,"only":"only"})",
       "Filter at start: expected a value greater than or equal to 0"},
      {R"({"counts":[1],"names":[],"start":0,"end":0,"only":"Only"})", "InvalidType at only"},
      {R"({"counts":[1],"names":[],"start":0,"end":0,"only":1})", "InvalidType at only"},
      {R"({"counts":[1],"names":[],"start":3,"end":2,"only":"only"})", "Filter at (root)"},
  });
  auto refused = runtime::schema::from_json<SampleLists>(
      wire_test::parse(R"({"counts":[1],"names":[],"start":3,"end":2,"only":"only"})"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().violation()->nested_path, json::DataPath{"end"});
  EXPECT_EQ(refused.error().violation()->returned_issue, "end must not precede start");

  auto lists = wire_test::decoded<SampleLists>(
      R"({"only":"only","end":2,"start":1,"names":["a"],"counts":[1,2],"payload":{"z":[null]},"modes":["off"]})");
  ASSERT_TRUE(lists);
  EXPECT_EQ(runtime::schema::canonical_bytes(*lists),
            R"({"counts":[1,2],"names":["a"],"start":1,"end":2,"only":"only","modes":["off"],"payload":{"z":[null]}})");
  expect_round_trip(*lists);
}

TEST(GeneratedRecord, ChecksAreObservedUnderArrayAndGroupSegments) {
  const wire_test::Observed observed;
  EXPECT_EQ(outcome<SampleLists>(kLists, observed.context()), "ok");
  EXPECT_EQ(*observed.seen, (std::vector<std::string>{
                                "SampleLists $.fields.counts.elements[0].checks[0]",
                                "SampleLists $.fields.counts.elements[0].checks[1].checks[0]",
                                "SampleLists $.fields.counts.elements[0].checks[1].checks[1]",
                                "SampleLists $.fields.counts.rest[0].checks[0]",
                                "SampleLists $.fields.counts.rest[0].checks[1].checks[0]",
                                "SampleLists $.fields.counts.rest[0].checks[1].checks[1]",
                                "SampleLists $.fields.names.checks[0]",
                                "SampleLists $.fields.start.checks[0]",
                                "SampleLists $.checks[0]",
                                "SampleLists $.checks[1]",
                            }));
}

TEST(GeneratedRecord, MakeReportsTheFailingMemberAndRedactsSecrets) {
  auto count = SampleCount::make(1);
  ASSERT_TRUE(count);
  auto made = SampleLists::make({*count}, {}, NativeText::from_text("hush"), 0, 1, std::nullopt, std::nullopt);
  ASSERT_TRUE(made) << made.error().display();
  EXPECT_EQ(made->note(), NativeText::from_text("hush"));
  EXPECT_EQ(made->debug(),
            "SampleLists { counts: [SampleCount { value: 1 }], names: [], note: [REDACTED], start: 0, end: 1, "
            "modes: None, payload: None }");
  EXPECT_EQ(
      outcome(SampleLists::make({*count}, {}, NativeText::from_text("too long"), 0, 1, std::nullopt, std::nullopt)),
      "Filter at note: expected at most 5 Unicode scalar values");
  EXPECT_EQ(outcome(SampleLists::make({}, {}, std::nullopt, 0, 1, std::nullopt, std::nullopt)),
            "MissingKey at counts/0");

  auto secret = SampleSecret::make(NativeText::from_text("password"));
  ASSERT_TRUE(secret);
  EXPECT_EQ(secret->debug(), "SampleSecret { value: [REDACTED] }");
  EXPECT_EQ(outcome(SampleSecret::make(NativeText(std::u16string(1, u'\xD800')))),
            "Filter at (root): expected well-formed Unicode text");
}

TEST(GeneratedPair, WireAndDecodedFormsDiffer) {
  expect_outcomes<SampleHolder>({
      {R"({"app":{"bundleId":"a.b"}})", "ok"},
      // The decoded form is not the wire form: its platform is forbidden there.
      {R"({"app":{"platform":"macos","bundleId":"a.b"}})", "InvalidType at app/platform"},
      {R"({"app":{"platform":null,"bundleId":"a.b"}})", "InvalidType at app/platform"},
      {R"({"app":{"bundleId":"abcdefghijk"}})", "Filter at app/bundleId: expected a value with a length of at most 10"},
      {R"({"app":{}})", "MissingKey at app/bundleId"},
  });
  auto holder = wire_test::decoded<SampleHolder>(R"({"app":{"bundleId":"a.b"}})");
  ASSERT_TRUE(holder);
  EXPECT_EQ(runtime::schema::canonical_bytes(*holder), R"({"app":{"bundleId":"a.b"}})");
  EXPECT_EQ(json::canonical::serialize(holder->decoded_json()), R"({"app":{"platform":"macos","bundleId":"a.b"}})");
  EXPECT_EQ(outcome<SampleHolder>(holder->decoded_json()), "InvalidType at app/platform");
  expect_round_trip(*holder);

  auto app = SampleApp::make(NativeText::from_text("x.y"));
  ASSERT_TRUE(app);
  EXPECT_EQ(app->bundle_id(), NativeText::from_text("x.y"));
  EXPECT_EQ(outcome(SampleApp::make(NativeText::from_text("abcdefghijk"))),
            "Filter at bundleId: expected a value with a length of at most 10");
}

TEST(GeneratedPair, BothStagesAreObserved) {
  const wire_test::Observed observed;
  EXPECT_EQ(outcome<SampleHolder>(R"({"app":{"bundleId":"a.b"}})", observed.context()), "ok");
  EXPECT_EQ(*observed.seen, (std::vector<std::string>{
                                "SampleHolder $.fields.app.encoding[0].fields.bundleId.checks[0]",
                                "SampleHolder $.fields.app.decoded.fields.bundleId.checks[0]",
                            }));
  const wire_test::Observed alone;
  EXPECT_EQ(outcome<SampleApp>(R"({"bundleId":"a.b"})", alone.context()), "ok");
  EXPECT_EQ(*alone.seen, *observed.seen);
}

TEST(GeneratedRecord, OpenRecordKeepsEveryOtherMemberEvenUnderAStrictContext) {
  // Built in memory: a kept key holding a lone surrogate, which no text form
  // of the key can stand for.
  const JsonValue value = JsonValue::object({json::JsonEntry::make("name", JsonValue::string("n")),
                                             json::JsonEntry(std::u16string(u"k\xD800"), JsonValue::integer(1))});
  for (const auto& context : {runtime::Context{}, wire_test::strict_context()}) {
    auto decoded = SampleOpen::decode(value, {}, context);
    ASSERT_TRUE(decoded.has_value()) << outcome(decoded);
    ASSERT_EQ(decoded->extras().size(), 1u);
    EXPECT_EQ(decoded->extras()[0].key_units, std::u16string(u"k\xD800"));
  }
}

}  // namespace
}  // namespace velunor::protocol::generated
