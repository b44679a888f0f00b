#include <gtest/gtest.h>

#include "schema_test_support.hpp"
#include "schema_test_types.hpp"
#include "velunor/protocol/runtime/reader.hpp"

namespace velunor::protocol::json {
namespace {

using runtime::ObjectReader;
using runtime::TextCondition;
using testing::js;

std::string shown(const SchemaViolation& v) { return v.display(); }

const std::vector<TextCondition> device_name{{"a trimmed, non-empty device name", [](std::string_view text, bool) {
                                                return !text.empty() && text.front() != ' ';
                                              }}};

TEST(ObjectReader, RefusesANonObject) {
  const auto reader = ObjectReader::make(js("[]"), {});
  ASSERT_FALSE(reader.has_value());
  EXPECT_EQ(shown(reader.error()), "InvalidType at (root)");
}

TEST(ObjectReader, TextMembers) {
  struct Case {
    const char* json;
    const char* shown;
  };
  for (const Case& c : {Case{R"({})", "MissingKey at name"}, Case{R"({"name":5})", "InvalidType at name"},
                        Case{R"({"name":" x"})", "Filter at name: expected a trimmed, non-empty device name"}}) {
    const JsonValue value = js(c.json);
    const auto read = ObjectReader::make(value, {}).value().text("name", device_name);
    ASSERT_FALSE(read.has_value()) << c.json;
    EXPECT_EQ(shown(read.error()), c.shown);
  }
  const JsonValue good = js(R"({"name":"Desk"})");
  EXPECT_EQ(ObjectReader::make(good, {}).value().text("name", device_name), "Desk");
  // The predicate is told whether the stored units were well formed.
  const JsonValue lone = js(R"({"name":"a\ud800"})");
  bool seen_well_formed = true;
  const auto replaced = ObjectReader::make(lone, {}).value().text(
      "name",
      {{std::nullopt, [&](std::string_view, bool well_formed) { return seen_well_formed = well_formed, true; }}});
  EXPECT_EQ(replaced, "a\xEF\xBF\xBD");
  EXPECT_FALSE(seen_well_formed);
  const auto no_text =
      ObjectReader::make(lone, {"record"}).value().text("name", {{std::nullopt, [](std::string_view, bool w) {
                                                                    return w;
                                                                  }}});
  EXPECT_EQ(no_text.error(), SchemaViolation::at({"record", "name"}, Issue::Filter));
}

TEST(ObjectReader, OptionalMembersRefuseNullButAllowAbsence) {
  const JsonValue value = js(R"({"a":null,"b":"x"})");
  const auto reader = ObjectReader::make(value, {}).value();
  EXPECT_EQ(shown(reader.optional_text("a").error()), "InvalidType at a");
  EXPECT_EQ(reader.optional_text("c").value(), std::nullopt);
  EXPECT_EQ(reader.optional_text("b").value(), "x");
  EXPECT_EQ(reader.optional_raw("c").value(), nullptr);
  EXPECT_EQ(reader.optional_value<testing::Item>("a").error().display(), "InvalidType at a");
  EXPECT_EQ(reader.optional_value<testing::Item>("c").value(), std::nullopt);
}

TEST(ObjectReader, IntegersAcceptIntegralFloatsWithinRange) {
  struct Case {
    const char* json;
    std::optional<std::int64_t> read;
    const char* shown;
  };
  for (const Case& c :
       {Case{R"({"n":3})", 3, ""}, Case{R"({"n":3.0})", 3, ""}, Case{R"({"n":3.5})", {}, "Filter at n"},
        Case{R"({"n":"3"})", {}, "InvalidType at n"}, Case{R"({"n":9223372036854775808.0})", {}, "Filter at n"},
        Case{R"({"n":-9223372036854775808.0})", INT64_MIN, ""},
        // Beyond 2^53 the binary64 value is what is read.
        Case{R"({"n":9007199254740993})", 9007199254740992, ""}, Case{R"({})", {}, "MissingKey at n"}}) {
    const JsonValue value = js(c.json);
    const auto read = ObjectReader::make(value, {}).value().integer("n");
    if (c.read) {
      EXPECT_EQ(read, *c.read) << c.json;
    } else {
      ASSERT_FALSE(read.has_value()) << c.json;
      EXPECT_EQ(shown(read.error()), c.shown) << c.json;
    }
  }
  const JsonValue small = js(R"({"n":0})");
  const auto positive =
      ObjectReader::make(small, {}).value().integer("n", {{"a positive count", [](double n) { return n > 0; }}});
  EXPECT_EQ(shown(positive.error()), "Filter at n: expected a positive count");
}

TEST(ObjectReader, ArraysOfGeneratedValues) {
  auto items = [](std::size_t count, std::string_view bad_third = {}) {
    json::JsonArray out;
    for (std::size_t i = 0; i < count; ++i) {
      out.push_back(i == 2 && !bad_third.empty() ? js(bad_third) : js(R"({"name":"a"})"));
    }
    return JsonValue::ordered({{"items", JsonValue::array(std::move(out))}});
  };
  const JsonValue empty = items(0);
  EXPECT_EQ(ObjectReader::make(empty, {}).value().array<testing::Item>("items", true, 200).error().display(),
            "MissingKey at items/0");
  EXPECT_TRUE(ObjectReader::make(empty, {}).value().array<testing::Item>("items", false, 200).value().empty());
  const JsonValue too_many = items(201);
  EXPECT_EQ(ObjectReader::make(too_many, {}).value().array<testing::Item>("items", false, 200).error().display(),
            "Filter at items");
  const JsonValue bad = items(4, "{}");
  EXPECT_EQ(ObjectReader::make(bad, {"record"}).value().array<testing::Item>("items", false, 200).error().display(),
            "MissingKey at record/items/2/name");
  EXPECT_EQ(ObjectReader::make(items(200), {}).value().array<testing::Item>("items", false, 200).value().size(), 200u);
  const JsonValue not_array = js(R"({"items":{}})");
  EXPECT_EQ(ObjectReader::make(not_array, {}).value().array<testing::Item>("items", false, {}).error().display(),
            "InvalidType at items");
}

TEST(ObjectReader, FirstOfRepeatedKeysAndUnknownMembersIgnored) {
  const JsonValue stored =
      JsonValue::object({JsonEntry::make("kind", JsonValue::string("first")), JsonEntry::make("extra", js("[1]")),
                         JsonEntry::make("kind", JsonValue::string("second"))});
  const auto reader = ObjectReader::make(stored, {}).value();
  EXPECT_EQ(reader.text("kind"), "first");
  EXPECT_TRUE(reader.literal_text("kind", "first").has_value());
  EXPECT_EQ(shown(reader.literal_text("kind", "second").error()), "InvalidType at kind");
  EXPECT_EQ(reader.keys(), (std::vector<std::string>{"kind", "extra", "kind"}));
  EXPECT_EQ(shown(reader.check(false, "a consistent record").error()),
            "Filter at (root): expected a consistent record");
  EXPECT_TRUE(reader.check(true).has_value());
  EXPECT_EQ(reader.value<testing::Item>("missing").error().display(), "MissingKey at missing");
}

}  // namespace
}  // namespace velunor::protocol::json
