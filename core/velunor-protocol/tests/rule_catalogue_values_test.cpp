#include <gtest/gtest.h>

#include "rule_catalogue_cases.hpp"
#include "velunor/protocol/runtime/pattern.hpp"

namespace velunor::protocol::testing {
namespace {

INSTANTIATE_TEST_SUITE_P(
    Numbers, RuleVerdicts,
    ::testing::Values(RuleCase{"effect/schema/isInt", "{}", "9007199254740991", A},
                      RuleCase{"effect/schema/isInt", "{}", "-9007199254740991", A},
                      RuleCase{"effect/schema/isInt", "{}", "9007199254740992", R},
                      RuleCase{"effect/schema/isInt", "{}", "1.5", R},
                      RuleCase{"effect/schema/isInt", "{}", "1e300", R},
                      RuleCase{"effect/schema/isInt", "{}", R"("1")", E},
                      RuleCase{"effect/schema/isGreaterThan", R"({"exclusiveMinimum":0})", "1", A},
                      RuleCase{"effect/schema/isGreaterThan", R"({"exclusiveMinimum":0})", "0", R},
                      RuleCase{"effect/schema/isGreaterThan", "{}", "1", E},
                      RuleCase{"effect/schema/isGreaterThanOrEqualTo", R"({"minimum":0})", "0", A},
                      RuleCase{"effect/schema/isGreaterThanOrEqualTo", R"({"minimum":0})", "-1", R},
                      RuleCase{"effect/schema/isLessThanOrEqualTo", R"({"maximum":5})", "5", A},
                      RuleCase{"effect/schema/isLessThanOrEqualTo", R"({"maximum":5})", "6", R},
                      RuleCase{"effect/schema/isBetween", R"({"minimum":1,"maximum":255})", "255", A},
                      RuleCase{"effect/schema/isBetween", R"({"minimum":1,"maximum":255})", "256", R},
                      // Below the minimum refuses before the maximum is read.
                      RuleCase{"effect/schema/isBetween", R"({"minimum":1})", "0", R},
                      RuleCase{"effect/schema/isBetween", R"({"minimum":1})", "5", E}));

INSTANTIATE_TEST_SUITE_P(
    Lengths, RuleVerdicts,
    ::testing::Values(
        RuleCase{"effect/schema/isMaxLength", R"({"maxLength":2,"unit":"utf16CodeUnits"})", R"("😀")", A},
        RuleCase{"effect/schema/isMaxLength", R"({"maxLength":2,"unit":"utf16CodeUnits"})", R"("😀a")", R},
        RuleCase{"effect/schema/isMaxLength", R"({"maxLength":1,"unit":"elements"})", "[1]", A},
        RuleCase{"effect/schema/isMaxLength", R"({"maxLength":1,"unit":"elements"})", "[1,2]", R},
        RuleCase{"effect/schema/isMaxLength", R"({"maxLength":1,"unit":"elements"})", R"("a")", E},
        RuleCase{"effect/schema/isMaxLength", R"({"maxLength":1,"unit":"bytes"})", R"("a")", E},
        RuleCase{"effect/schema/isMaxLength", R"({"maxLength":1})", R"("a")", E},
        RuleCase{"effect/schema/isMinLength", R"({"minLength":1,"unit":"utf16CodeUnits"})", R"("")", R},
        RuleCase{"effect/schema/isMinLength", R"({"minLength":1,"unit":"utf16CodeUnits"})", R"("a")", A},
        RuleCase{"effect/schema/isLengthBetween", R"({"unit":"elements","minimum":1,"maximum":2})", "[1]", A},
        RuleCase{"effect/schema/isLengthBetween", R"({"unit":"elements","minimum":1,"maximum":2})", "[1,2,3]", R},
        RuleCase{"effect/schema/isLengthBetween", R"({"unit":"elements","minimum":1})", "[]", R},
        RuleCase{"effect/schema/isLengthBetween", R"({"unit":"elements","minimum":1})", "[1]", E},
        RuleCase{"effect/schema/isPattern", R"({"source":"^a+$","flags":""})", R"("aa")", A},
        RuleCase{"effect/schema/isPattern", R"({"source":"^a+$","flags":""})", R"("ab")", R},
        RuleCase{"effect/schema/isPattern", R"({"source":"^a+$","flags":""})", "5", E},
        RuleCase{"effect/schema/isPattern", R"({"source":"^a+$"})", R"("a")", E}));

INSTANTIATE_TEST_SUITE_P(
    Text, RuleVerdicts,
    ::testing::Values(
        RuleCase{"text.wellFormed", "{}", R"("a😀")", A}, RuleCase{"text.wellFormed", "{}", R"("a\ud800")", R},
        RuleCase{"text.wellFormed", "{}", "5", E}, RuleCase{"text.trimmedNonEmpty", "{}", R"("")", R},
        RuleCase{"text.trimmedNonEmpty", "{}", R"(" a")", R}, RuleCase{"text.trimmedNonEmpty", "{}", R"("a\u3000")", R},
        RuleCase{"text.trimmedNonEmpty", "{}", R"("a b")", A}, RuleCase{"text.nonBlank", "{}", R"(" a")", A},
        RuleCase{"text.nonBlank", "{}", R"(" \n")", R}, RuleCase{"text.noControls", "{}", R"("a\u2028b")", A},
        RuleCase{"text.noControls", "{}", R"("a\u200bb")", R}, RuleCase{"text.noControls", "{}", R"("a\tb")", R},
        RuleCase{"text.singleLine", "{}", R"("a b")", A}, RuleCase{"text.singleLine", "{}", R"("a\tb")", R},
        RuleCase{"text.singleLine", "{}", R"("a\u2028b")", R}, RuleCase{"text.singleLine", "{}", R"("a\u2029b")", R},
        RuleCase{"text.singleLine", "{}", R"("a\u200bb")", R},
        // One scalar each: an emoji outside the BMP and an unpaired surrogate.
        RuleCase{"text.scalarMax", R"({"maximum":1})", R"("😀")", A},
        RuleCase{"text.scalarMax", R"({"maximum":1})", R"("\udc00")", A},
        RuleCase{"text.scalarMax", R"({"maximum":1})", R"("ab")", R}, RuleCase{"text.scalarMax", "{}", R"("a")", E},
        // Four bytes for the emoji, three for the surrogate's U+FFFD.
        RuleCase{"text.utf8Max", R"({"maximum":4})", R"("😀")", A},
        RuleCase{"text.utf8Max", R"({"maximum":3})", R"("😀")", R},
        RuleCase{"text.utf8Max", R"({"maximum":3})", R"("\ud800")", A},
        RuleCase{"text.utf8Max", R"({"maximum":2})", R"("\ud800")", R}));

INSTANTIATE_TEST_SUITE_P(WholeValues, RuleVerdicts,
                         ::testing::Values(RuleCase{"json.utf8Max", R"({"maximum":7})", R"({"a":1})", A},
                                           RuleCase{"json.utf8Max", R"({"maximum":6})", R"({"a":1})", R},
                                           RuleCase{"json.utf8Max", "{}", "1", E},
                                           RuleCase{"object.allowedKeys", R"({"keys":["a"]})", "{}", A},
                                           RuleCase{"object.allowedKeys", R"({"keys":["a"]})", R"({"a":1})", A},
                                           RuleCase{"object.allowedKeys", R"({"keys":["a"]})", R"({"b":1})", R},
                                           RuleCase{"object.allowedKeys", R"({"keys":[]})", R"({"a":1})", R},
                                           RuleCase{"object.allowedKeys", R"({"keys":["a"]})", "5", E},
                                           RuleCase{"object.allowedKeys", R"({"keys":[1]})", "{}", E},
                                           RuleCase{"object.minimumKeys", R"({"minimum":1})", "{}", R},
                                           RuleCase{"object.minimumKeys", R"({"minimum":1})", R"({"a":null})", A},
                                           RuleCase{"object.minimumKeys", R"({"minimum":1})", "[1]", E},
                                           RuleCase{"array.unique", "{}", "[1,2]", A},
                                           RuleCase{"array.unique", "{}", "[1,1]", R},
                                           RuleCase{"array.unique", "{}", R"("a")", E}));

INSTANTIATE_TEST_SUITE_P(
    ContextsRangesActions, RuleVerdicts,
    ::testing::Values(
        RuleCase{"context.totalUtf8Max", R"({"maximum":3})", R"({"before":"a","selected":"b","after":"c"})", A},
        RuleCase{"context.totalUtf8Max", R"({"maximum":3})", R"({"before":"ab","selected":"b","after":"c"})", R},
        RuleCase{"context.totalUtf8Max", R"({"maximum":3})", R"({"before":"a","selected":"b"})", E},
        RuleCase{"context.revisionRequired", "{}", R"({"revision":null})", A},
        RuleCase{"context.revisionRequired", "{}", "{}", R},
        RuleCase{"range.ordered", "{}", R"({"start":2,"end":2})", A},
        RuleCase{"range.ordered", "{}", R"({"start":3,"end":2})", R},
        RuleCase{"range.ordered", "{}", R"({"start":1})", E},
        RuleCase{"range.nonEmpty", "{}", R"({"start":2,"end":2})", R},
        RuleCase{"range.nonEmpty", "{}", R"({"start":1,"end":2})", A},
        RuleCase{"action.caretAnchor", "{}", R"({"precondition":{"selectionRange":{"start":1,"end":1}}})", A},
        RuleCase{"action.caretAnchor", "{}", R"({"precondition":{"selectionRange":{"start":1,"end":2}}})", R},
        RuleCase{"action.caretAnchor", "{}", "{}", E},
        RuleCase{"action.selectionAnchor", "{}", R"({"precondition":{"selectionRange":{"start":1,"end":2}}})", A},
        RuleCase{"action.selectionAnchor", "{}", R"({"precondition":{"selectionRange":{"start":1,"end":1}}})", R},
        RuleCase{"action.selectionAnchor", "{}", R"({"precondition":{}})", E},
        RuleCase{"context.selectionWidth", "{}",
                 R"({"before":"","selected":"","after":"","selectionRange":{"start":0,"end":9}})", A},
        RuleCase{"context.selectionWidth", "{}",
                 R"({"before":"ab","selected":"abc","after":"","selectionRange":{"start":2,"end":5}})", A},
        RuleCase{"context.selectionWidth", "{}",
                 R"({"before":"ab","selected":"abc","after":"","selectionRange":{"start":2,"end":4}})", R},
        RuleCase{"context.selectionWidth", "{}", R"({"before":"x"})", A},
        RuleCase{"context.selectionWidth", "{}", R"({"before":"x","selected":"","selectionRange":{"start":0}})", E}));

INSTANTIATE_TEST_SUITE_P(
    IdentifiersAndTime, RuleVerdicts,
    ::testing::Values(
        RuleCase{"trace.nonzero", "{}", R"("00000000000000000000000000000000")", R},
        RuleCase{"trace.nonzero", "{}", R"("0")", A},
        RuleCase{"trace.nonzero", "{}", R"("00000000000000000000000000000001")", A},
        RuleCase{"time.canonicalInstant", "{}", R"("2024-02-29T23:59:59.999Z")", A},
        RuleCase{"time.canonicalInstant", "{}", R"("2023-04-31T00:00:00Z")", R},
        RuleCase{"time.canonicalInstant", "{}", "0", E},
        RuleCase{"time.orderedPeriod", "{}", R"({"start":"2024-01-01T00:00:00Z","end":"2024-01-01T00:00:00.000Z"})", A},
        RuleCase{"time.orderedPeriod", "{}", R"({"start":"2024-01-02T00:00:00Z","end":"2024-01-01T00:00:00Z"})", R},
        RuleCase{"time.orderedPeriod", "{}", R"({"start":"yesterday","end":"2024-01-01T00:00:00Z"})", E},
        RuleCase{"time.orderedPeriod", "{}", R"({"start":"2024-01-01T00:00:00Z","end":"2024-01-01"})", E}));

TEST(ValueRules, PatternCompileErrorsPassThroughUnchanged) {
  const auto rule =
      runtime::RuleDescriptor::from_json("effect/schema/isPattern", "String", js(R"({"source":"^(a$","flags":""})"));
  const auto result = runtime::rules::accepts(rule, rv(R"("a")"));
  ASSERT_FALSE(result.has_value());
  const auto direct = runtime::text::pattern("^(a$", "", u"a");
  ASSERT_FALSE(direct.has_value());
  EXPECT_EQ(result.error().description, direct.error());
}

}  // namespace
}  // namespace velunor::protocol::testing
