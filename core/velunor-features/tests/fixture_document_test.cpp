// The rules every example screen document is read by, shown on the home
// kind's documents (the smallest kind with named tables and integers), and
// the escaping of snapshot lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velunor/features/testing/fixture/snapshot_lines.hpp"
#include "velunor/features/testing/home/home_fixture.hpp"

namespace velunor::features::fixture::document_test {

using home::HomeFixture;

constexpr std::string_view kUsage =
    R"({"value":{"period":{"start":"2024-06-01T00:00:00Z","end":"2024-07-01T00:00:00Z"},"entries":[]}})";

std::string home_case(std::string_view id, std::string_view reads = "[]") {
  return R"({"id":")" + std::string(id) + R"(","state":"","status":"","available":true,"key":null,"reads":)" +
         std::string(reads) + "}";
}

// A home document whose top level is `members` followed by the cases.
std::string document(std::string_view members, std::string_view cases) {
  return "{" + std::string(members) + R"(,"cases":[)" + std::string(cases) + "]}";
}

const std::string kTables = R"("nowEpochMs":5,"summaries":{"month":)" + std::string(kUsage) +
                            R"(},"failures":{"busy":{"status":429,"value":{"_tag":"RateLimited","retryAfterMs":1}}})";

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

struct DocumentCase {
  std::string name;
  std::string text;
  // The ids of the entries, or none for a refused document.
  std::optional<std::vector<std::string>> ids;
};

TEST(FixtureDocument, IsReadWholeOrRefusedWhole) {
  const std::string a = home_case("a", R"([["summary:month"]])");
  const std::string b = home_case("b", R"([["failure:busy"]])");
  const std::vector<DocumentCase> cases{
      {"an empty case list is no refusal", document(kTables, ""), std::vector<std::string>{}},
      {"cases in document order", document(kTables, a + "," + b), std::vector<std::string>{"a", "b"}},
      {"two cases with one id give two entries", document(kTables, a + "," + home_case("a")),
       std::vector<std::string>{"a", "a"}},
      {"members no one reads are ignored",
       R"({"comment":"x",)" + kTables + R"(,"cases":[{"extra":[1,2],)" + home_case("a").substr(1) + "]}",
       std::vector<std::string>{"a"}},
      {"a missing required member, every case well formed", document(R"("nowEpochMs":5,"summaries":{})", a),
       std::nullopt},
      {"a required member of another kind", document(R"("nowEpochMs":5,"summaries":[],"failures":{})", ""),
       std::nullopt},
      {"an integer written with a fraction", document(R"("nowEpochMs":5.0,"summaries":{},"failures":{})", ""),
       std::nullopt},
      {"an integer written with an exponent", document(R"("nowEpochMs":5e0,"summaries":{},"failures":{})", ""),
       std::nullopt},
      {"a scan error", document(kTables, a + ","), std::nullopt},
      {"a duplicate key", document(R"("nowEpochMs":5,"nowEpochMs":6,"summaries":{},"failures":{})", ""), std::nullopt},
      {"nesting at the scanner's limit", document(kTables + R"(,"deep":)" + nested(127), ""),
       std::vector<std::string>{}},
      {"nesting past the scanner's limit", document(kTables + R"(,"deep":)" + nested(128), ""), std::nullopt},
      {"a refusal in the last case returns none of the earlier ones",
       document(kTables, a + "," + b + "," + home_case("c", R"([["summary:year"]])")), std::nullopt},
      {"the widest status",
       document(
           R"("nowEpochMs":5,"summaries":{},"failures":{"x":{"status":65535,"value":{"_tag":"RateLimited","retryAfterMs":1}}})",
           ""),
       std::vector<std::string>{}},
      {"a status past 16 bits",
       document(
           R"("nowEpochMs":5,"summaries":{},"failures":{"x":{"status":65536,"value":{"_tag":"RateLimited","retryAfterMs":1}}})",
           ""),
       std::nullopt},
      {"a negative status",
       document(
           R"("nowEpochMs":5,"summaries":{},"failures":{"x":{"status":-1,"value":{"_tag":"RateLimited","retryAfterMs":1}}})",
           ""),
       std::nullopt},
      {"keys a protocol value does not define are tolerated",
       document(
           R"("nowEpochMs":5,"summaries":{"m":{"value":{"period":{"start":"2024-06-01T00:00:00Z","end":"2024-07-01T00:00:00Z"},"entries":[],"later":1}}},"failures":{})",
           ""),
       std::vector<std::string>{}},
      {"a protocol value that does not decode",
       document(R"("nowEpochMs":5,"summaries":{"m":{"value":{"entries":[]}}},"failures":{})", ""), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = HomeFixture::parse(c.text);
    ASSERT_EQ(parsed.has_value(), c.ids.has_value());
    if (!parsed) {
      EXPECT_EQ(parsed.error(), FixtureError{});
      continue;
    }
    std::vector<std::string> ids;
    for (const auto& entry : parsed->cases) ids.push_back(entry.id);
    EXPECT_EQ(ids, *c.ids);
  }
}

TEST(SnapshotLines, WriteControlAndFormatCharactersAsEscapesAndKeepTheRest) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"a\nb", "a\\u{000A}b"},
      {"\t", "\\u{0009}"},
      {std::string("\0", 1), "\\u{0000}"},
      {"\x7F", "\\u{007F}"},
      {"zero\u200Bwidth", "zero\\u{200B}width"},
      {"soft\u00ADhyphen", "soft\\u{00AD}hyphen"},
      {"\uFEFFmark", "\\u{FEFF}mark"},
      {"tag\U000E0001", "tag\\u{E0001}"},
      // Kept: a space, a letter with an accent, an emoji, the line
      // separator, a private-use character.
      {"a b", "a b"},
      {"caf\u00E9", "caf\u00E9"},
      {"\U0001F600", "\U0001F600"},
      {"\u2028", "\u2028"},
      {"\uE000", "\uE000"},
      {"", ""},
      // A broken sequence is copied byte by byte and hides no control.
      {"\xC3\n", "\xC3\\u{000A}"},
  };
  for (const auto& [text, shown] : cases) {
    EXPECT_EQ(snapshot_lines::visible(text), shown) << text;
  }
}

}  // namespace velunor::features::fixture::document_test
