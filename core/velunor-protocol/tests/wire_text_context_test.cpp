#include <gtest/gtest.h>

#include <string>

#include "velunor/protocol/generated/text_context.hpp"
#include "live_test_support.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace {

using live_test::repeat;
using runtime::NativeText;
using wire_test::expect_outcomes;
using wire_test::expect_round_trip;
using wire_test::outcome;

// A context object with the three texts (raw JSON string contents) and
// further members.
std::string context(std::string_view before, std::string_view selected, std::string_view after,
                    std::string_view members = "") {
  return R"({"before":")" + std::string(before) + R"(","selected":")" + std::string(selected) + R"(","after":")" +
         std::string(after) + "\"" + std::string(members) + "}";
}

constexpr std::string_view kTotal = "Filter at (root): expected at most 12000 UTF-8 bytes of context in total";
constexpr std::string_view kEAcute = "\xC3\xA9";            // U+00E9: one UTF-16 unit, two UTF-8 bytes
constexpr std::string_view kGrinning = "\xF0\x9F\x98\x80";  // U+1F600: two UTF-16 units, four UTF-8 bytes

TEST(TextContext, EachTextHasItsScalarLimitAndTheThreeShareAByteLimit) {
  expect_outcomes<TextContext>({
      {context(repeat("a", 1000), repeat("b", 8000), repeat("c", 1000)), "ok"},
      {context(repeat("a", 1001), "", ""), "Filter at before: expected at most 1000 Unicode scalar values"},
      {context("", repeat("b", 8001), ""), "Filter at selected: expected at most 8000 Unicode scalar values"},
      {context("", "", repeat("c", 1001)), "Filter at after: expected at most 1000 Unicode scalar values"},
      // Scalars, not code units: 8000 characters outside the BMP pass the
      // scalar limit and then break the byte total (32000 bytes).
      {context("", repeat(kGrinning, 8000), ""), kTotal},
      {context(repeat(kGrinning, 1000), "", ""), "ok"},
      // 1000 + 4000 + 1000 two-byte characters are exactly 12000 bytes; one
      // more in the selection is refused by the total, not by a member.
      {context(repeat(kEAcute, 1000), repeat(kEAcute, 4000), repeat(kEAcute, 1000)), "ok"},
      {context(repeat(kEAcute, 1000), repeat(kEAcute, 4001), repeat(kEAcute, 1000)), kTotal},
      // A lone surrogate fails well-formedness before any length check.
      {context(repeat("a", 1001) + "\\ud800", "", ""), "Filter at before: expected well-formed Unicode text"},
      {context("", "\\udc00", ""), "Filter at selected: expected well-formed Unicode text"},
      {R"({"before":"","selected":1,"after":""})", "InvalidType at selected"},
      {R"({"before":"","after":""})", "MissingKey at selected"},
      {"[]", "InvalidType at (root)"},
  });
}

TEST(TextContext, SelectionWidthCountsUtf16CodeUnits) {
  constexpr std::string_view kWidth = "Filter at (root)";
  expect_outcomes<TextContext>({
      {context("abc", "xyz", "", ""), "ok"},
      {context("", "", "", R"(,"selectionRange":{"start":5,"end":9})"), "ok"},
      {context("a", "ab", "", R"(,"selectionRange":{"start":3,"end":5})"), "ok"},
      {context("a", "ab", "", R"(,"selectionRange":{"start":3,"end":4})"), kWidth},
      // One scalar outside the BMP is two units wide; a two-byte character one.
      {context("", kGrinning, "", R"(,"selectionRange":{"start":0,"end":2})"), "ok"},
      {context("", kGrinning, "", R"(,"selectionRange":{"start":0,"end":1})"), kWidth},
      {context("", kEAcute, "", R"(,"selectionRange":{"start":7,"end":8})"), "ok"},
      {context("", kEAcute, "", R"(,"selectionRange":{"start":7,"end":9})"), kWidth},
      // A caret needs no selected text, unless there is text around it.
      {context("ab", "", "", R"(,"selectionRange":{"start":2,"end":2})"), "ok"},
      {context("ab", "", "", R"(,"selectionRange":{"start":1,"end":2})"), kWidth},
      {context("", "", "", R"(,"selectionRange":null)"), "InvalidType at selectionRange"},
      {context("", "", "", R"(,"selectionRange":{"start":5,"end":4})"), "Filter at selectionRange"},
  });
  auto refused = runtime::schema::from_json<TextContext>(
      wire_test::parse(context("a", "ab", "", R"(,"selectionRange":{"start":3,"end":4})")));
  ASSERT_FALSE(refused);
  const auto* violation = refused.error().violation();
  ASSERT_NE(violation, nullptr);
  EXPECT_EQ(violation->nested_path, json::DataPath{"selectionRange"});
  EXPECT_EQ(violation->returned_issue,
            "the range width must equal the selected text in UTF-16 code units, unless the context carries no "
            "text");
}

TEST(TextContext, RevisionIsAWholeNumberReadThroughBinary64) {
  expect_outcomes<TextContext>({
      {context("", "", "", R"(,"revision":0)"), "ok"},
      {context("", "", "", R"(,"revision":3.5)"), "Filter at revision: expected an integer"},
      {context("", "", "", R"(,"revision":-1)"), "Filter at revision: expected a value greater than or equal to 0"},
      {context("", "", "", R"(,"revision":null)"), "InvalidType at revision"},
      {context("", "", "", R"(,"revision":"3")"), "InvalidType at revision"},
      // Above 2^53 "an integer" refuses it, whatever its size.
      {context("", "", "", R"(,"revision":9007199254740992)"), "Filter at revision: expected an integer"},
  });
  auto three = wire_test::decoded<TextContext>(context("", "", "", R"(,"revision":3.0)"));
  ASSERT_TRUE(three);
  EXPECT_EQ(three->revision(), 3);
  EXPECT_EQ(runtime::schema::canonical_bytes(*three), R"({"before":"","selected":"","after":"","revision":3})");
  EXPECT_EQ(outcome(TextContext::make({}, {}, {}, std::nullopt, 9007199254740993)),
            "Filter at revision: expected an integer");
}

TEST(TextContext, ExtraMembersAreDroppedUnlessTheContextIsStrict) {
  const std::string extra = context("a", "b", "c", R"(,"caret":1)");
  EXPECT_EQ(outcome<TextContext>(extra), "ok");
  EXPECT_EQ(outcome<TextContext>(extra, wire_test::strict_context()), "UnexpectedKey at caret");
  EXPECT_EQ(outcome<RevisedTextContext>(extra, wire_test::strict_context()), "UnexpectedKey at caret");
}

TEST(TextContext, MakeRefusesWhatTheDecoderRefusesAndHidesTheTexts) {
  auto range = SelectionRange::make(6, 11);
  ASSERT_TRUE(range);
  auto made = TextContext::make(NativeText::from_text("Dear "), NativeText::from_text("world"),
                                NativeText::from_text("!"), *range, std::nullopt);
  ASSERT_TRUE(made) << made.error().display();
  EXPECT_EQ(made->selected(), NativeText::from_text("world"));
  EXPECT_EQ(runtime::schema::canonical_bytes(*made),
            R"({"before":"Dear ","selected":"world","after":"!","selectionRange":{"start":6,"end":11}})");
  EXPECT_EQ(made->debug(),
            "TextContext { before: [REDACTED], selected: [REDACTED], after: [REDACTED], selection_range: "
            "Some(SelectionRange { start: 6, end: 11 }), revision: None }");

  EXPECT_EQ(outcome(TextContext::make(NativeText::from_text(repeat("a", 1001)), {}, {}, std::nullopt, std::nullopt)),
            "Filter at before: expected at most 1000 Unicode scalar values");
  EXPECT_EQ(outcome(TextContext::make(NativeText::from_text(repeat(kEAcute, 1000)),
                                      NativeText::from_text(repeat(kEAcute, 4001)),
                                      NativeText::from_text(repeat(kEAcute, 1000)), std::nullopt, std::nullopt)),
            kTotal);
  // The range must be as wide as the selection in UTF-16 units.
  EXPECT_EQ(
      outcome(TextContext::make(NativeText::from_text("x"), NativeText::from_text("ab"), {}, *range, std::nullopt)),
      "Filter at (root)");
  EXPECT_EQ(outcome(TextContext::make({}, {}, {}, std::nullopt, -1)),
            "Filter at revision: expected a value greater than or equal to 0");
}

TEST(RevisedTextContext, RequiresARevision) {
  const std::string without = context("a", "b", "c");
  EXPECT_EQ(outcome<RevisedTextContext>(without), "Filter at (root): expected a text context with a revision");
  EXPECT_EQ(outcome<TextContext>(without), "ok");
  // The limits come first: a context over them fails there, revision or not.
  EXPECT_EQ(outcome<RevisedTextContext>(context(repeat(kEAcute, 1000), repeat(kEAcute, 4001), repeat(kEAcute, 1000))),
            kTotal);
  auto revised = wire_test::decoded<RevisedTextContext>(context("a", "b", "c", R"(,"revision":7)"));
  ASSERT_TRUE(revised);
  EXPECT_EQ(revised->revision(), 7);
  EXPECT_EQ(revised->debug(),
            "RevisedTextContext { before: [REDACTED], selected: [REDACTED], after: [REDACTED], selection_range: "
            "None, revision: Some(7) }");
}

TEST(SelectionRange, PositionsAreOrderedWholeNumbersFromZero) {
  expect_outcomes<SelectionRange>({
      {R"({"start":4,"end":4})", "ok"},
      {R"({"start":0,"end":9007199254740991})", "ok"},
      {R"({"start":5,"end":4})", "Filter at (root)"},
      {R"({"start":-1,"end":0})", "Filter at start: expected a value greater than or equal to 0"},
      {R"({"start":1.5,"end":2})", "Filter at start: expected an integer"},
      {R"({"start":1,"end":-2})", "Filter at end: expected a value greater than or equal to 0"},
      {R"({"start":1})", "MissingKey at end"},
  });
  auto refused = SelectionRange::make(5, 4);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().violation()->nested_path, json::DataPath{"end"});
  EXPECT_EQ(refused.error().violation()->returned_issue, "end must not precede start");
  EXPECT_EQ(outcome(SelectionRange::make(-1, 0)), "Filter at start: expected a value greater than or equal to 0");
}

TEST(TextHashAndCursor, MatchTheirPatternsAndLengths) {
  const std::string digest = "\"" + repeat("0123456789abcdef", 4) + "\"";
  constexpr std::string_view kNotDigest = "Filter at (root): expected a lowercase hex SHA-256 digest";
  expect_outcomes<TextHash>({
      {digest, "ok"},
      {"\"" + repeat("0123456789ABCDEF", 4) + "\"", kNotDigest},
      {"\"" + repeat("a", 63) + "\"", kNotDigest},
      {"\"" + repeat("a", 65) + "\"", kNotDigest},
      {"12", "InvalidType at (root)"},
  });
  constexpr std::string_view kNotCursor = "Filter at (root): expected an unpadded base64url cursor";
  expect_outcomes<Cursor>({
      {R"("abc_-09XYZ")", "ok"},
      {"\"" + repeat("a", 256) + "\"", "ok"},
      {"\"" + repeat("a", 257) + "\"", "Filter at (root): expected a value with a length of at most 256"},
      {R"("")", kNotCursor},
      {R"("abc=")", kNotCursor},
      {R"("a+b")", kNotCursor},
      {R"("a/b")", kNotCursor},
      {"null", "InvalidType at (root)"},
  });
  EXPECT_EQ(outcome(TextHash::make(NativeText::from_text(repeat("f", 64)))), "ok");
  EXPECT_EQ(outcome(Cursor::make(NativeText::from_text("a="))), kNotCursor);
}

TEST(TextContextFamily, EveryTypeRoundTrips) {
  auto context_value = wire_test::decoded<TextContext>(
      context("Hi \\ud83d\\ude00", "th\\u00e9re", "", R"(,"selectionRange":{"start":5,"end":10},"revision":12)"));
  auto revised = wire_test::decoded<RevisedTextContext>(context("", "", "tail", R"(,"revision":0)"));
  auto range = wire_test::decoded<SelectionRange>(R"({"start":2,"end":3})");
  auto hash = wire_test::decoded<TextHash>("\"" + repeat("9", 64) + "\"");
  auto cursor = wire_test::decoded<Cursor>(R"("bmV4dA")");
  ASSERT_TRUE(context_value && revised && range && hash && cursor);
  expect_round_trip(*context_value);
  expect_round_trip(*revised);
  expect_round_trip(*range);
  expect_round_trip(*hash);
  expect_round_trip(*cursor);
}

}  // namespace
}  // namespace velunor::protocol::generated
