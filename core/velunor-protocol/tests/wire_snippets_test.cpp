#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "live_test_support.hpp"
#include "velunor/protocol/generated/snippets.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace {

using live_test::canonical_sample;
using live_test::expect_detailed;
using live_test::json_string;
using live_test::repeat;
using runtime::NativeText;
using wire_test::expect_outcomes;
using wire_test::outcome;

constexpr std::string_view kSnippetId = "3b241101-e2bb-4255-8caf-4136c566a962";

std::string snippet(std::string_view trigger, std::string_view normalized,
                    std::string_view expansion = R"("Kind regards")", std::string_view id = kSnippetId) {
  return R"({"snippetId":")" + std::string(id) + R"(","trigger":)" + std::string(trigger) + R"(,"normalizedTrigger":)" +
         std::string(normalized) + R"(,"expansion":)" + std::string(expansion) +
         R"(,"createdAt":"2026-01-02T03:04:05Z","updatedAt":"2026-01-02T03:04:05Z"})";
}

std::string good_snippet() { return snippet(R"("Sign Off")", R"("sign off")"); }

TEST(SnippetsFamily, EveryTypeRoundTripsThroughItsCanonicalBytes) {
  live_test::expect_samples({
      {"SnippetId", json_string(kSnippetId), &canonical_sample<SnippetId>},
      {"SnippetTrigger", R"("sign off")", &canonical_sample<SnippetTrigger>},
      {"SnippetExpansion", R"("Kind regards,\nLee")", &canonical_sample<SnippetExpansion>},
      {"RawSnippetExpansion", R"(" \tKind regards ")", &canonical_sample<RawSnippetExpansion>},
      {"Snippet", good_snippet(), &canonical_sample<Snippet>},
      {"SnippetListQuery", R"({"cursor":"bmV4dA","limit":5,"q":"sign"})", &canonical_sample<SnippetListQuery>},
      {"SnippetListResponse", R"({"items":[)" + good_snippet() + R"(],"nextCursor":"bmV4dA","total":1})",
       &canonical_sample<SnippetListResponse>},
      {"CreateRawSnippetRequest", R"({"trigger":" sign off","expansion":"Kind regards "})",
       &canonical_sample<CreateRawSnippetRequest>},
      {"UpdateRawSnippetRequest", R"({"expansion":"Best"})", &canonical_sample<UpdateRawSnippetRequest>},
  });
}

TEST(SnippetTrigger, APhraseWithALetterOrDigitOfAnyScript) {
  const std::string no_letter = "Filter at (root): expected a trigger containing at least one letter or digit";
  expect_outcomes<SnippetTrigger>({
      {R"("2024")", "ok"},
      {R"("\u043f\u0440\u0438\u0432\u0435\u0442")", "ok"},
      {R"("\u65e5\u672c")", "ok"},
      {R"("\u0663")", "ok"},
      {R"("!?")", no_letter},
      {R"("-> *")", no_letter},
      {R"("\ud83d\ude00\ud83d\udc4d")", no_letter},
      {json_string(repeat("a", 64)), "ok"},
      {json_string(repeat("a", 65)), "Filter at (root): expected at most 64 Unicode scalar values"},
      {R"(" sign")", "Filter at (root): expected a trimmed, non-empty phrase"},
      {R"("sign\toff")", "Filter at (root): expected text without control characters"},
      {R"("\ud800")", "Filter at (root): expected well-formed Unicode text"},
  });
  const wire_test::Observed observed;
  EXPECT_EQ(outcome<SnippetTrigger>(R"("sign")", observed.context()), "ok");
  EXPECT_EQ(*observed.seen, (std::vector<std::string>{"SnippetTrigger $.checks[0]", "SnippetTrigger $.checks[1]",
                                                      "SnippetTrigger $.checks[2]", "SnippetTrigger $.checks[3]",
                                                      "SnippetTrigger $.checks[4]"}));
}

TEST(SnippetExpansion, LinesOfUpTo4000ScalarsWithoutOtherControls) {
  const std::string control = "Filter at (root): expected text without control characters other than line feed";
  const std::string blank = "Filter at (root): expected trimmed, non-empty text";
  expect_outcomes<SnippetExpansion>({
      {R"("Kind regards,\nLee\n\nClinic")", "ok"},
      {R"("Kind\u200dregards")", "ok"},
      {R"("Kind\u200eregards")", "ok"},
      {R"("Kind\r\nregards")", control},
      {R"("Kind\tregards")", control},
      {R"("Kind\u202eregards")", control},
      {R"("Kind\u2066regards")", control},
      {R"("")", blank},
      {R"(" Kind")", blank},
      {R"("Kind\n")", blank},
      {json_string(repeat("x", 4000)), "ok"},
      {json_string(repeat("x", 4001)), "Filter at (root): expected at most 4000 Unicode scalar values"},
  });
  expect_outcomes<RawSnippetExpansion>({
      {json_string(" \\t" + repeat("x", 5000) + "\\r "), "ok"},
      {R"("x\udc00")", "Filter at (root): expected well-formed Unicode text"},
  });
  auto raw = RawSnippetExpansion::make(NativeText::from_text("Kind regards"));
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->text(), "Kind regards");
  EXPECT_EQ(raw->debug(), "RawSnippetExpansion { value: [REDACTED] }");
}

TEST(Snippet, TriggerAndNormalisedTriggerMustAgree) {
  expect_detailed<Snippet>({
      {good_snippet(), "ok"},
      {snippet(R"("Sign  Off")", R"("sign")"),
       "Filter at (root) on normalizedTrigger: normalizedTrigger must be the normalised trigger"},
      {snippet(R"("Sign Off")", R"("Sign off")"),
       "Filter at normalizedTrigger: expected a non-empty normalised phrase"},
      {snippet(R"("Sign Off")", R"("sign off")", R"("a\tb")"),
       "Filter at expansion: expected text without control characters other than line feed"},
      {snippet(R"("Sign Off")", R"("sign off")", R"("Best")", "3B241101-E2BB-4255-8CAF-4136C566A962"),
       "Filter at snippetId: expected a lowercase canonical UUID"},
      {R"({"snippetId":")" + std::string(kSnippetId) + R"(","trigger":"a","normalizedTrigger":"a"})",
       "MissingKey at expansion"},
  });
  const wire_test::Observed observed;
  EXPECT_EQ(outcome<Snippet>(good_snippet(), observed.context()), "ok");
  const auto& seen = *observed.seen;
  EXPECT_NE(std::find(seen.begin(), seen.end(), "Snippet $.fields.trigger.checks[4]"), seen.end());
  EXPECT_EQ(seen.back(), "Snippet $.checks[0]");

  auto decoded = wire_test::decoded<Snippet>(good_snippet());
  ASSERT_TRUE(decoded);
  const Snippet copy = *decoded;
  EXPECT_EQ(copy, *decoded);
  EXPECT_EQ(copy.expansion().text(), "Kind regards");
  EXPECT_EQ(copy.debug().find("regards"), std::string::npos) << copy.debug();
  EXPECT_EQ(copy.debug().find("ign"), std::string::npos) << copy.debug();
}

TEST(SnippetListResponse, TotalCountsAtLeastTheItems) {
  const std::string two = R"({"items":[)" + good_snippet() + "," + good_snippet() + "],";
  expect_detailed<SnippetListResponse>({
      {two + R"("total":2})", "ok"},
      {two + R"("total":1})", "Filter at (root) on total: total must count at least the page's items"},
      {R"({"items":[)" + good_snippet() + R"(,{"snippetId":1}],"total":5})", "InvalidType at items/1/snippetId"},
  });
}

TEST(SnippetRequests, CreateIsMadeFromValidPartsAndUpdateChangesSomething) {
  expect_outcomes<CreateRawSnippetRequest>({
      {R"({"trigger":"sig","expansion":"Best"})", "ok"},
      {R"({"trigger":"sig"})", "MissingKey at expansion"},
      {R"({"trigger":7,"expansion":"Best"})", "InvalidType at trigger"},
      {R"({"trigger":"sig","expansion":"\ud800"})", "Filter at expansion: expected well-formed Unicode text"},
  });
  expect_outcomes<UpdateRawSnippetRequest>({
      {R"({"expansion":"Best"})", "ok"},
      {R"({"trigger":" sig\t"})", "ok"},
      {"{}", "Filter at (root): expected at least one field to change"},
      {R"({"trigger":null})", "InvalidType at trigger"},
      {R"({"trigger":"\udc00"})", "Filter at trigger: expected well-formed Unicode text"},
  });

  auto trigger = RawDictionaryPhrase::make(NativeText::from_text("sig"));
  auto expansion = RawSnippetExpansion::make(NativeText::from_text("Kind regards"));
  ASSERT_TRUE(trigger && expansion);
  const CreateRawSnippetRequest create(*trigger, *expansion);
  EXPECT_EQ(runtime::schema::canonical_bytes(create), R"({"trigger":"sig","expansion":"Kind regards"})");
  wire_test::expect_round_trip(create);
  EXPECT_EQ(create.debug().find("sig"), std::string::npos) << create.debug();

  const std::optional<NativeText> no_trigger;
  auto only_expansion = UpdateRawSnippetRequest::make(no_trigger, NativeText::from_text("Best"));
  ASSERT_TRUE(only_expansion);
  EXPECT_EQ(runtime::schema::canonical_bytes(*only_expansion), R"({"expansion":"Best"})");
  EXPECT_EQ(only_expansion->debug().find("Best"), std::string::npos) << only_expansion->debug();
  EXPECT_EQ(outcome(UpdateRawSnippetRequest::make(no_trigger, no_trigger)),
            "Filter at (root): expected at least one field to change");
}

}  // namespace
}  // namespace velunor::protocol::generated
