#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "live_test_support.hpp"
#include "velunor/protocol/generated/dictionary.hpp"
#include "velunor/protocol/generated/snippets.hpp"
#include "velunor/protocol/library/search_text.hpp"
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

constexpr std::string_view kEntryId = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr std::string_view kAstral = "\\ud83d\\ude00";

// A stored entry with the phrase, normalised form and weight as JSON texts.
std::string entry(std::string_view phrase, std::string_view normalized, std::string_view weight = "3",
                  std::string_view id = kEntryId) {
  return R"({"entryId":")" + std::string(id) + R"(","phrase":)" + std::string(phrase) + R"(,"normalizedForm":)" +
         std::string(normalized) + R"(,"weight":)" + std::string(weight) +
         R"(,"createdAt":"2026-01-02T03:04:05Z","updatedAt":"2026-01-03T03:04:05.500Z"})";
}

std::string good_entry() { return entry(R"("Dr Lee")", R"("dr lee")"); }

std::string page(const std::vector<std::string>& items, std::string_view rest) {
  std::string out = R"({"items":[)";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
  return out + "]" + std::string(rest) + "}";
}

TEST(DictionaryFamily, EveryTypeRoundTripsThroughItsCanonicalBytes) {
  live_test::expect_samples({
      {"DictionaryEntryId", json_string(kEntryId), &canonical_sample<DictionaryEntryId>},
      {"DictionaryPhrase", R"("Dr Lee")", &canonical_sample<DictionaryPhrase>},
      {"RawDictionaryPhrase", R"("  dr\tlee ")", &canonical_sample<RawDictionaryPhrase>},
      {"NormalizedPhrase", R"("dr lee")", &canonical_sample<NormalizedPhrase>},
      {"DictionaryWeight", "10", &canonical_sample<DictionaryWeight>},
      {"DictionaryEntry", good_entry(), &canonical_sample<DictionaryEntry>},
      {"DictionaryListQuery", R"({"cursor":"bmV4dA","limit":100,"q":"lee"})", &canonical_sample<DictionaryListQuery>},
      {"DictionaryListQuery (empty)", "{}", &canonical_sample<DictionaryListQuery>},
      {"DictionaryListResponse", page({good_entry()}, R"(,"nextCursor":"bmV4dA","total":7)"),
       &canonical_sample<DictionaryListResponse>},
      {"DictionaryListResponse (empty)", page({}, R"(,"total":0)"), &canonical_sample<DictionaryListResponse>},
      {"CreateRawDictionaryEntryRequest", R"({"phrase":" Lee","weight":2})",
       &canonical_sample<CreateRawDictionaryEntryRequest>},
      {"UpdateRawDictionaryEntryRequest", R"({"phrase":"Lee"})", &canonical_sample<UpdateRawDictionaryEntryRequest>},
  });
}

TEST(DictionaryPhrase, ATrimmedLineOfAtMost64ScalarsWithoutControls) {
  const std::string blank = "Filter at (root): expected a trimmed, non-empty phrase";
  const std::string control = "Filter at (root): expected text without control characters";
  expect_outcomes<DictionaryPhrase>({
      {json_string(repeat("a", 64)), "ok"},
      {json_string(repeat(kAstral, 64)), "ok"},
      {json_string(repeat("a", 65)), "Filter at (root): expected at most 64 Unicode scalar values"},
      {R"("")", blank},
      {R"(" Lee")", blank},
      {R"("Lee ")", blank},
      {R"("   ")", blank},
      {R"("Dr\tLee")", control},
      {R"("Dr\u200dLee")", control},
      // Well-formedness comes first, though the text is not trimmed either.
      {R"(" \ud800")", "Filter at (root): expected well-formed Unicode text"},
      {"7", "InvalidType at (root)"},
  });
  EXPECT_EQ(outcome(DictionaryPhrase::make(NativeText::from_text("a\nb"))), control);
}

TEST(RawDictionaryPhrase, OnlyAnUnpairedSurrogateIsRefused) {
  const std::string long_and_loose = "  " + repeat("ab\\t ", 124) + "\\n ";
  expect_outcomes<RawDictionaryPhrase>({
      {json_string(long_and_loose), "ok"},
      {R"("")", "ok"},
      {R"("a\udc00")", "Filter at (root): expected well-formed Unicode text"},
  });
  auto raw = wire_test::decoded<RawDictionaryPhrase>(json_string(long_and_loose));
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->value().units.size(), 500U);
}

TEST(NormalizedPhrase, MustBeItsOwnNormalisation) {
  const std::string refused = "Filter at (root): expected a non-empty normalised phrase";
  expect_outcomes<NormalizedPhrase>({
      {R"("dr lee")", "ok"},
      {R"("")", refused},
      {R"("Dr lee")", refused},
      {R"("dr  lee")", refused},
  });
}

TEST(DictionaryWeight, AWholeNumberFromOneToTen) {
  const std::string range = "Filter at (root): expected a value between 1 and 10";
  expect_outcomes<DictionaryWeight>({
      {"1", "ok"},
      {"10", "ok"},
      {"3.0", "ok"},
      {"0", range},
      {"11", range},
      {"2.5", "Filter at (root): expected an integer"},
      {R"("3")", "InvalidType at (root)"},
  });
  auto three = wire_test::decoded<DictionaryWeight>("3.0");
  ASSERT_TRUE(three);
  EXPECT_EQ(three->value(), 3);
  EXPECT_EQ(runtime::schema::canonical_bytes(*three), "3");
}

TEST(DictionaryEntry, PhraseAndNormalisedFormMustAgree) {
  expect_detailed<DictionaryEntry>({
      {good_entry(), "ok"},
      {entry(R"("Dr  Lee")", R"("dr lee")"), "ok"},
      // Normalised, but not the normalisation of this phrase.
      {entry(R"("Dr  Lee")", R"("dr")"),
       "Filter at (root) on normalizedForm: normalizedForm must be the normalised phrase"},
      // Not normalised at all: the form's own check fails first.
      {entry(R"("Dr  Lee")", R"("Dr lee")"), "Filter at normalizedForm: expected a non-empty normalised phrase"},
      {entry(R"("Dr Lee ")", R"("dr lee")"), "Filter at phrase: expected a trimmed, non-empty phrase"},
      {entry(R"("Dr Lee")", R"("dr lee")", "0"), "Filter at weight: expected a value between 1 and 10"},
      {entry(R"("Dr Lee")", R"("dr lee")", "2.5"), "Filter at weight: expected an integer"},
      {entry(R"("Dr Lee")", R"("dr lee")", R"("3")"), "InvalidType at weight"},
      {entry(R"("Dr Lee")", R"("dr lee")", "3", "0F8FAD5B-D9CB-469F-A165-70867728950E"),
       "Filter at entryId: expected a lowercase canonical UUID"},
      {R"({"entryId":")" + std::string(kEntryId) + R"(","phrase":"Lee"})", "MissingKey at normalizedForm"},
  });
  const std::string extra = good_entry().insert(1, R"("color":"red",)");
  EXPECT_EQ(outcome<DictionaryEntry>(extra), "ok");
  EXPECT_EQ(outcome<DictionaryEntry>(extra, wire_test::strict_context()), "UnexpectedKey at color");
}

TEST(DictionaryEntry, RuleObserverSeesFieldAndRecordChecksByTheirSchemaPaths) {
  const wire_test::Observed observed;
  EXPECT_EQ(outcome<DictionaryEntry>(good_entry(), observed.context()), "ok");
  const auto& seen = *observed.seen;
  for (const std::string expected : {"DictionaryEntry $.fields.phrase.checks[3]",
                                     "DictionaryEntry $.fields.weight.checks[1]", "DictionaryEntry $.checks[0]"}) {
    EXPECT_NE(std::find(seen.begin(), seen.end(), expected), seen.end()) << expected;
  }
  EXPECT_EQ(seen.back(), "DictionaryEntry $.checks[0]");

  const wire_test::Observed alone;
  EXPECT_EQ(outcome<DictionaryPhrase>(R"("Lee")", alone.context()), "ok");
  EXPECT_EQ(alone.seen->back(), "DictionaryPhrase $.checks[3]");
}

TEST(DictionaryEntry, CopiesAreEqualAndHidePhrasesInDebugForms) {
  auto decoded = wire_test::decoded<DictionaryEntry>(good_entry());
  ASSERT_TRUE(decoded);
  const DictionaryEntry copy = *decoded;
  EXPECT_EQ(copy, *decoded);
  EXPECT_EQ(copy.weight().value(), 3);
  EXPECT_EQ(copy.phrase().text(), "Dr Lee");
  const std::string debug = copy.debug();
  EXPECT_EQ(debug.find("Lee"), std::string::npos) << debug;
  EXPECT_EQ(debug.find("lee"), std::string::npos) << debug;
  EXPECT_NE(debug.find("[REDACTED]"), std::string::npos) << debug;

  auto raw = RawDictionaryPhrase::make(NativeText::from_text("Dr Lee"));
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->debug(), "RawDictionaryPhrase { value: [REDACTED] }");
}

TEST(DictionaryListResponse, ItemsFirstThenTotalCountsThem) {
  const std::string bad = entry(R"("Lee")", R"("lee")", "11");
  expect_detailed<DictionaryListResponse>({
      {page({good_entry(), good_entry(), good_entry()}, R"(,"total":3)"), "ok"},
      {page({good_entry(), good_entry(), good_entry()}, R"(,"total":2)"),
       "Filter at (root) on total: total must count at least the page's items"},
      {page({}, R"(,"total":-1)"), "Filter at total: expected a value greater than or equal to 0"},
      {page({}, R"(,"total":1.5)"), "Filter at total: expected an integer"},
      // The third entry is never read: the second ends the decode.
      {page({good_entry(), bad, "7"}, R"(,"total":3)"), "Filter at items/1/weight: expected a value between 1 and 10"},
      {R"({"items":{},"total":0})", "InvalidType at items"},
      {page({}, R"(,"nextCursor":null,"total":0)"), "InvalidType at nextCursor"},
      {page({}, ""), "MissingKey at total"},
  });

  auto first = wire_test::decoded<DictionaryEntry>(good_entry());
  ASSERT_TRUE(first);
  const std::optional<Cursor> no_cursor;
  auto made = DictionaryListResponse::make({*first, *first}, no_cursor, 2);
  ASSERT_TRUE(made);
  wire_test::expect_round_trip(*made);
  EXPECT_EQ(live_test::detailed(DictionaryListResponse::make({*first, *first}, no_cursor, 1)),
            "Filter at (root) on total: total must count at least the page's items");
}

TEST(DictionaryRequests, CreateNeedsAPhraseAndUpdateAtLeastOneMember) {
  expect_outcomes<CreateRawDictionaryEntryRequest>({
      {R"({"phrase":" a\tb "})", "ok"},
      {R"({"weight":3})", "MissingKey at phrase"},
      {R"({"phrase":"a","weight":0})", "Filter at weight: expected a value between 1 and 10"},
      {R"({"phrase":"\ud800"})", "Filter at phrase: expected well-formed Unicode text"},
  });
  expect_outcomes<UpdateRawDictionaryEntryRequest>({
      {R"({"weight":10})", "ok"},
      {R"({"phrase":" x "})", "ok"},
      {"{}", "Filter at (root): expected at least one field to change"},
      {R"({"phrase":null})", "InvalidType at phrase"},
      {R"({"phrase":"\udfff"})", "Filter at phrase: expected well-formed Unicode text"},
      {R"({"weight":2.5})", "Filter at weight: expected an integer"},
  });

  auto phrase = RawDictionaryPhrase::make(NativeText::from_text("Dr Lee"));
  ASSERT_TRUE(phrase);
  const std::optional<std::int64_t> no_weight;
  auto bare = CreateRawDictionaryEntryRequest::make(*phrase, no_weight);
  ASSERT_TRUE(bare);
  EXPECT_EQ(runtime::schema::canonical_bytes(*bare), R"({"phrase":"Dr Lee"})");
  wire_test::expect_round_trip(*bare);
  EXPECT_EQ(outcome(CreateRawDictionaryEntryRequest::make(*phrase, 0)),
            "Filter at weight: expected a value between 1 and 10");

  const std::optional<NativeText> no_phrase;
  EXPECT_EQ(outcome(UpdateRawDictionaryEntryRequest::make(no_phrase, no_weight)),
            "Filter at (root): expected at least one field to change");
  auto rename = UpdateRawDictionaryEntryRequest::make(NativeText::from_text("Dr Lee"), no_weight);
  ASSERT_TRUE(rename);
  EXPECT_EQ(rename->debug().find("Lee"), std::string::npos) << rename->debug();
  wire_test::expect_round_trip(*rename);
}

// The two listing queries share their members, bounds and search accessor.
template <class Query>
class ListQuery : public ::testing::Test {};
using Queries = ::testing::Types<DictionaryListQuery, SnippetListQuery>;
TYPED_TEST_SUITE(ListQuery, Queries);

TYPED_TEST(ListQuery, BoundsLimitAndSearchText) {
  const std::string range = "Filter at limit: expected a value between 1 and 100";
  const std::string too_long = "Filter at q: expected a value with a length of at most 64";
  expect_outcomes<TypeParam>({
      {"{}", "ok"},
      {R"({"limit":1})", "ok"},
      {R"({"limit":100})", "ok"},
      {R"({"limit":0})", range},
      {R"({"limit":101})", range},
      {R"({"limit":"5"})", "InvalidType at limit"},
      {R"({"q":)" + json_string(repeat("a", 64)) + "}", "ok"},
      {R"({"q":)" + json_string(repeat(kAstral, 32)) + "}", "ok"},
      {R"({"q":)" + json_string(repeat("a", 65)) + "}", too_long},
      {R"({"q":)" + json_string(repeat(kAstral, 32) + "a") + "}", too_long},
      // The search text is not a phrase: no other rule applies to it.
      {R"({"q":" \t\ud800"})", "ok"},
      {R"({"cursor":null})", "InvalidType at cursor"},
      {R"({"cursor":"a=b"})", "Filter at cursor: expected an unpadded base64url cursor"},
  });

  const std::optional<Cursor> no_cursor;
  const std::optional<std::int64_t> no_limit;
  const std::optional<NativeText> no_text;
  auto empty = TypeParam::make(no_cursor, no_limit, no_text);
  ASSERT_TRUE(empty);
  EXPECT_EQ(runtime::schema::canonical_bytes(*empty), "{}");
  EXPECT_EQ(library::q(*empty), std::nullopt);
  EXPECT_EQ(outcome(TypeParam::make(no_cursor, 101, no_text)), range);

  auto search = TypeParam::make(no_cursor, 50, NativeText(std::u16string(u"Lee\xD800")));
  ASSERT_TRUE(search);
  EXPECT_EQ(library::q(*search), "Lee\xEF\xBF\xBD");
  EXPECT_EQ(search->debug().find("Lee"), std::string::npos) << search->debug();
  wire_test::expect_round_trip(*search);
}

}  // namespace
}  // namespace velunor::protocol::generated
