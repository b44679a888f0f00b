#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "velunor/protocol/json/value.hpp"
#include "json_test_values.hpp"

namespace velunor::protocol::json {
namespace {

using namespace test_values;
JsonValue obj(std::vector<OrderedPair> pairs) { return JsonValue::ordered(std::move(pairs)); }

TEST(JsonValue, GetFindsTheLastMemberWithTheKey) {
  const JsonValue v = JsonValue::object({JsonEntry::make("a", i(1)), JsonEntry::make("b", i(2)),
                                         JsonEntry::make("a", i(3)), JsonEntry::make("", i(4))});
  ASSERT_NE(v.get("a"), nullptr);
  EXPECT_EQ(*v.get("a"), i(3));
  EXPECT_EQ(*v.get(""), i(4));
  EXPECT_EQ(v.get("c"), nullptr);
  EXPECT_EQ(JsonValue::array({i(1)}).get("a"), nullptr);
  EXPECT_EQ(JsonValue::string("a").get("a"), nullptr);
}

TEST(JsonValue, TextAndWellFormedness) {
  const JsonValue lone = units(u"\xD800");
  EXPECT_EQ(lone.text(), "\xEF\xBF\xBD");
  EXPECT_FALSE(lone.is_well_formed_text());
  const JsonValue pair = units(u"\xD83D\xDE00");
  EXPECT_TRUE(pair.is_well_formed_text());
  EXPECT_EQ(pair.text(), "\xF0\x9F\x98\x80");
  EXPECT_FALSE(units(u"\xDC00\xD800").is_well_formed_text());
  EXPECT_TRUE(i(5).is_well_formed_text());
  EXPECT_EQ(i(5).text(), std::nullopt);
  EXPECT_EQ(JsonValue::string("h\xC3\xA9").if_string()->size(), 2u);
}

TEST(JsonValue, StructuralAndSemanticEquality) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    JsonValue a, b;
    bool structural, semantic;
  };
  const Case cases[] = {
      {"int vs float", i(1), f(1.0), false, true},
      {"int rounds to float", i(9007199254740993), f(9007199254740992.0), false, true},
      {"nan", f(nan), f(nan), false, false},
      {"negative zero", f(-0.0), f(0.0), true, true},
      {"negative zero vs int", f(-0.0), i(0), false, true},
      {"member order", obj({{"a", i(1)}, {"b", i(2)}}), obj({{"b", i(2)}, {"a", i(1)}}), false, true},
      {"repeated key", JsonValue::object({JsonEntry::make("a", i(1)), JsonEntry::make("a", i(2))}),
       obj({{"a", i(2)}}), false, true},
      {"extra null member", obj({{"a", i(1)}}), obj({{"a", i(1)}, {"b", JsonValue::null()}}), false, false},
      {"null vs false", JsonValue::null(), JsonValue::boolean(false), false, false},
      {"arrays", JsonValue::array({i(1), f(2.0)}), JsonValue::array({f(1.0), i(2)}), false, true},
      {"strings", JsonValue::string("x"), JsonValue::string("x"), true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a == c.b, c.structural) << c.name;
    EXPECT_EQ(c.a.semantically_equals(c.b), c.semantic) << c.name;
    EXPECT_EQ(c.b.semantically_equals(c.a), c.semantic) << c.name << " (reversed)";
  }
}

TEST(JsonValue, OrderedLeavesOutAbsentValues) {
  EXPECT_EQ(obj({{"x", std::nullopt}}), JsonValue::object());
  const JsonValue v = obj({{"x", i(1)}, {"y", std::nullopt}, {"z", i(2)}});
  const auto& members = *v.if_object();
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].key(), "x");
  EXPECT_EQ(members[1].key(), "z");
}

}  // namespace
}  // namespace velunor::protocol::json
