#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "velunor/protocol/feedback/canonical_text_feedback.hpp"
#include "velunor/protocol/json/value.hpp"

namespace velunor::protocol::feedback {
namespace {

using F = CanonicalTextFeedback;

std::string repeat(std::string_view unit, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += unit;
  return out;
}

struct Case {
  std::string text;
  bool well_formed;
  std::optional<F> feedback;
};

void expect_feedback(Feedback (*operation)(std::string_view, bool), std::initializer_list<Case> cases) {
  for (const auto& [text, well_formed, feedback] : cases) {
    SCOPED_TRACE(text.substr(0, 40) + (well_formed ? "" : " (not well formed)"));
    const Feedback result = operation(text, well_formed);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, feedback);
  }
}

TEST(CanonicalTextFeedback, DictionaryPhraseNamesTheFirstRefusingRule) {
  expect_feedback(&dictionary, {
                                   {"Dr Lee", true, std::nullopt},
                                   {repeat("a", 64), true, std::nullopt},
                                   {repeat("\xF0\x9F\x98\x80", 64), true, std::nullopt},
                                   // The flag decides, whatever the text says.
                                   {"Dr Lee", false, F::WellFormed},
                                   {"", true, F::TrimmedNonEmpty},
                                   {" Dr Lee", true, F::TrimmedNonEmpty},
                                   {"Dr Lee ", true, F::TrimmedNonEmpty},
                                   {"Dr\tLee", true, F::NoControls},
                                   // Too long as well, but the control rule comes first.
                                   {repeat("a", 64) + "\x07", true, F::NoControls},
                                   {repeat("a", 65), true, F::ScalarMax},
                               });
}

TEST(CanonicalTextFeedback, DescriptionNamesTheFirstRefusingRule) {
  expect_feedback(&description, {
                                    {"It stopped listening.", true, std::nullopt},
                                    {repeat("a", 4096), true, std::nullopt},
                                    {"It stopped", false, F::WellFormed},
                                    {"", true, F::NonBlank},
                                    {"   \n ", true, F::NonBlank},
                                    {repeat("a", 4097), true, F::Utf8Max},
                                    {repeat("\xC3\xA9", 2048) + "a", true, F::Utf8Max},
                                });
}

// The first refusing rule id, "none", or "failed: " and the message.
std::string walked(std::string_view text, const std::vector<runtime::Check>& checks) {
  const auto result = first_failure(text, true, checks);
  if (!result) return "failed: " + result.error().message;
  return result->value_or("none");
}

runtime::Check text_check(std::string_view rule, const json::JsonValue& parameters = json::JsonValue::object()) {
  return runtime::Check::field(rule, "String", parameters, std::nullopt);
}

TEST(CanonicalTextFeedback, GivenCheckListsAreWalkedDepthFirstAndUnknownRulesFail) {
  const auto max_two = json::JsonValue::ordered({{"maximum", json::JsonValue::number(2)}});
  const std::vector<runtime::Check> grouped{
      text_check("text.wellFormed"),
      runtime::Check::group(
          {runtime::Check::group({text_check("text.scalarMax", max_two)}), text_check("text.trimmedNonEmpty")}),
      text_check("text.nonBlank")};
  EXPECT_EQ(walked("abc", grouped), "text.scalarMax");
  EXPECT_EQ(walked("a ", grouped), "text.trimmedNonEmpty");
  EXPECT_EQ(walked("ab", grouped), "none");
  EXPECT_EQ(dictionary_with_checks("abc", true, grouped), Feedback(F::ScalarMax));

  // A refusing rule that a dictionary phrase never names is a failure of ours.
  EXPECT_EQ(dictionary_with_checks("  ", true, {text_check("text.nonBlank")}),
            Feedback(std::unexpected(FeedbackFailure{"unmapped dictionary feedback rule"})));
  EXPECT_EQ(dictionary_with_checks("  ", true, {}), Feedback(std::nullopt));

  // The engine's own failure is passed on unchanged.
  const auto unknown = first_failure("a", true, {text_check("text.noSuchRule")});
  ASSERT_FALSE(unknown);
  EXPECT_FALSE(unknown.error().message.empty());
  EXPECT_EQ(dictionary_with_checks("a", true, {text_check("text.noSuchRule")}),
            Feedback(std::unexpected(unknown.error())));
}

}  // namespace
}  // namespace velunor::protocol::feedback
