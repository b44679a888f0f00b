#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "schema_test_support.hpp"
#include "velunor/protocol/runtime/rule_json.hpp"
#include "velunor/protocol/runtime/rules.hpp"

namespace velunor::protocol::runtime {
namespace {

using testing::js;
using testing::rv;

TEST(RuleJson, ArrayIndexKeysComeFirstThenStoredOrder) {
  const RuleValue value = rv(R"({"b":1,"10":2,"2":3,"a":4})");
  EXPECT_EQ(rule_json::stringify(value), R"({"2":3,"10":2,"b":1,"a":4})");
  EXPECT_EQ(rule_json::stringify(rules::sorted(value)), R"({"2":3,"10":2,"a":4,"b":1})");
  // Too large for an array index, or with a leading zero: ordinary keys.
  EXPECT_EQ(rule_json::stringify(rv(R"({"x":1,"4294967295":2,"01":3,"4294967294":4,"0":5})")),
            R"({"0":5,"4294967294":4,"x":1,"4294967295":2,"01":3})");
}

TEST(RuleJson, NumbersStringsAndNesting) {
  EXPECT_EQ(rule_json::stringify(RuleValue(1.0)), "1");
  EXPECT_EQ(rule_json::stringify(RuleValue(0.5)), "0.5");
  EXPECT_EQ(rule_json::stringify(RuleValue(1e21)), "1e+21");
  EXPECT_EQ(rule_json::stringify(RuleValue(std::u16string(u"a\"\xD800"))), "\"a\\\"\\ud800\"");
  EXPECT_EQ(rule_json::stringify(rv(R"([null,true,{"k":[]}])")), R"([null,true,{"k":[]}])");
}

TEST(RuleValue, FromJsonAndLookup) {
  // Integers become the nearest binary64.
  EXPECT_EQ(RuleValue::from_json(json::JsonValue::integer(9007199254740993)), RuleValue(9007199254740992.0));
  const RuleValue twice(RuleObject{{u"a", RuleValue(1.0)}, {u"a", RuleValue(2.0)}});
  ASSERT_NE(twice.get("a"), nullptr);
  EXPECT_EQ(*twice.get("a"), RuleValue(2.0));
  EXPECT_EQ(rv("[1]").get("a"), nullptr);
  EXPECT_TRUE(rv(R"({"a":null})").has("a"));
  // IEEE equality: NaN differs from itself, 0 equals -0.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_NE(RuleValue(nan), RuleValue(nan));
  EXPECT_EQ(RuleValue(0.0), RuleValue(-0.0));
  EXPECT_NE(rv(R"({"a":1,"b":2})"), rv(R"({"b":2,"a":1})"));
}

TEST(RuleDescriptor, KeyHashesTheSortedRuleText) {
  const RuleDescriptor well_formed("text.wellFormed", "String", RuleValue(RuleObject{}));
  EXPECT_EQ(well_formed.key(), "38f86356969f459927cb76838bbb53f6d1e322b7716b388efc8c90ff0a850acf");
  const auto between =
      RuleDescriptor::from_json("effect/schema/isBetween", "Number", js(R"({"minimum":1,"maximum":255})"));
  // SHA-256 of {"id":"effect/schema/isBetween","nodeKind":"Number","parameters":{"maximum":255,"minimum":1}}
  EXPECT_EQ(between.key(), "58ca4643a2908174f6bb6bd973af85b9b7d268cff6652d53890056b381e961df");
  const auto reordered =
      RuleDescriptor::from_json("effect/schema/isBetween", "Number", js(R"({"maximum":255,"minimum":1})"));
  EXPECT_EQ(reordered.key(), between.key());
  EXPECT_NE(RuleDescriptor::from_json("effect/schema/isBetween", "Objects", js(R"({"maximum":255,"minimum":1})")).key(),
            between.key());
}

TEST(Rules, UniqueComparesPrimitivesByValueAndContainersByIdentity) {
  struct Case {
    const char* elements;
    bool unique;
  };
  for (const Case& c : {Case{"[1,1]", false}, Case{"[[1],[1]]", true}, Case{"[{},{}]", true},
                        Case{R"(["a","a"])", false}, Case{"[]", true}, Case{"[7]", true}, Case{"[0,-0]", false},
                        Case{"[1,1.0]", false}, Case{R"([1,"1",true,null])", true}, Case{"[null,null]", false}}) {
    EXPECT_EQ(rules::unique(*rv(c.elements).if_array()), c.unique) << c.elements;
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(rules::unique(RuleArray{RuleValue(nan), RuleValue(nan)}));
}

// The check is one pass over a long list: the repeat that ends it may be
// the last element, and equal values of any spelling meet.
TEST(Rules, UniqueFindsTheOneRepeatInALongList) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  RuleArray elements;
  for (int i = 1; i <= 20000; ++i) {
    elements.emplace_back(static_cast<double>(i));
    elements.emplace_back(RuleValue::string("t" + std::to_string(i)));
  }
  elements.emplace_back(0.0);
  elements.emplace_back(nan);
  elements.emplace_back(true);
  elements.emplace_back(RuleArray{});
  EXPECT_TRUE(rules::unique(elements));
  for (const RuleValue& repeat :
       {RuleValue(-0.0), RuleValue(nan), RuleValue(20000.0), RuleValue::string("t1"), RuleValue(true)}) {
    RuleArray repeated = elements;
    repeated.push_back(repeat);
    EXPECT_FALSE(rules::unique(repeated));
  }
  elements.emplace_back(RuleArray{});
  EXPECT_TRUE(rules::unique(elements));
}

TEST(Rules, ReservedNames) {
  for (const char* name : {"Aux", "nul", "CON", "prn", "lpt9", "com1", "Com5"})
    EXPECT_TRUE(rules::reserved(name)) << name;
  for (const char* name : {"COM0", "COM10", "console", "LPT", "", "com1x", "c\xCC\x81on"}) {
    EXPECT_FALSE(rules::reserved(name)) << name;
  }
}

TEST(Rules, SplitCharactersCutsOnlyAtWholeClusters) {
  using Pieces = std::vector<std::string>;
  EXPECT_EQ(rules::split_characters("", '.'), Pieces{""});
  EXPECT_EQ(rules::split_characters("a.", '.'), (Pieces{"a", ""}));
  EXPECT_EQ(rules::split_characters("a.b", '.'), (Pieces{"a", "b"}));
  EXPECT_EQ(rules::split_characters("a_b_c", '_'), (Pieces{"a", "b", "c"}));
  // A delimiter carrying a combining accent is part of a longer cluster.
  EXPECT_EQ(rules::split_characters("a.\xCC\x81"
                                    "b",
                                    '.'),
            Pieces{"a.\xCC\x81"
                   "b"});
}

TEST(Rules, FirstSessionMismatch) {
  using Path = std::vector<std::string>;
  EXPECT_EQ(rules::first_session_mismatch(rv(R"({"sessionId":"a","payload":{"items":[{"sessionId":"b"}]}})")),
            (Path{"payload", "items", "0", "sessionId"}));
  EXPECT_EQ(rules::first_session_mismatch(rv(R"({"sessionId":"a","payload":{"items":[{"sessionId":"a"}]}})")),
            std::nullopt);
  EXPECT_EQ(rules::first_session_mismatch(rv(R"({"other":1})")), std::nullopt);
  EXPECT_EQ(rules::first_session_mismatch(rv(R"({"payload":{"sessionId":"a"}})")), (Path{"payload", "sessionId"}));
  EXPECT_EQ(
      rules::first_session_mismatch(rv(R"({"sessionId":"a","payload":[{"x":{"sessionId":"a"}},{"sessionId":1}]})")),
      (Path{"payload", "1", "sessionId"}));
}

TEST(Rules, UnknownIdsAndInputErrors) {
  const auto unknown = rules::accepts(RuleDescriptor("text.nope", "String", RuleValue(RuleObject{})), rv(R"("a")"));
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().description, "unknown rule text.nope");
  EXPECT_EQ(unknown.error().debug(), R"(RuleRuntimeError { description: "unknown rule text.nope" })");
  // Case matters.
  EXPECT_FALSE(rules::is_known("Text.wellFormed"));
  EXPECT_TRUE(rules::is_known("text.wellFormed"));
  // A missing member read by a rule is the input error, not a refusal.
  const auto missing =
      rules::accepts(RuleDescriptor("range.ordered", "Objects", RuleValue(RuleObject{})), rv(R"({"end":1})"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().description, "range.ordered: inappropriate rule input or parameters");
}

TEST(Rules, ReaderTurnsUnpairedSurrogatesIntoReplacementCharacters) {
  const Reader read("text.scalarMax");
  const RuleValue lone(std::u16string(u"a\xDC00"));
  EXPECT_EQ(read.s(&lone).value(), "a\xEF\xBF\xBD");
  EXPECT_EQ(read.u(&lone).value(), std::u16string_view(u"a\xDC00"));
  EXPECT_FALSE(read.n(&lone).has_value());
  EXPECT_FALSE(read.a(nullptr).has_value());
  EXPECT_FALSE(rules::eq(&lone, "a\xEF\xBF\xBD"));
  const RuleValue text = RuleValue::string("h\xC3\xA9");
  EXPECT_TRUE(rules::eq(&text, "h\xC3\xA9"));
  EXPECT_FALSE(rules::eq(nullptr, ""));
}

}  // namespace
}  // namespace velunor::protocol::runtime
