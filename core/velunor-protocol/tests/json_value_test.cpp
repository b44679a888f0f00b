#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "velunor/protocol/json/value.hpp"
#include "json_test_values.hpp"

namespace velunor::protocol::json {
namespace {

using namespace test_values;
JsonValue obj(std::vector<OrderedPair> pairs) { return JsonValue::ordered(std::move(pairs)); }

TEST(JsonValue, GetFindsTheLastMemberWithTheKey) {
  const JsonValue v = JsonValue::object(
      {JsonEntry::make("a", i(1)), JsonEntry::make("b", i(2)), JsonEntry::make("a", i(3)), JsonEntry::make("", i(4))});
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
      {"repeated key", JsonValue::object({JsonEntry::make("a", i(1)), JsonEntry::make("a", i(2))}), obj({{"a", i(2)}}),
       false, true},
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

// Strings up to seven units are held inline and longer ones on the heap:
// every operation must give the same units on both sides of that line,
// unpaired surrogates included.
TEST(JsonString, KeepsItsUnitsOnEitherSideOfTheInlineLimit) {
  for (const std::size_t length : {0u, 1u, 6u, 7u, 8u, 9u, 40u}) {
    SCOPED_TRACE(length);
    std::u16string units;
    for (std::size_t k = 0; k < length; ++k) units.push_back(k == 2 ? u'\xD800' : static_cast<char16_t>(u'a' + k % 26));
    JsonString s(units);
    EXPECT_EQ(s.size(), length);
    EXPECT_EQ(std::u16string_view(s), units);
    EXPECT_EQ(std::u16string(s), units);
    const JsonString copy = s;
    EXPECT_EQ(copy, s);
    JsonString moved = std::move(s);
    EXPECT_EQ(moved, units);
    EXPECT_TRUE(s.empty());  // NOLINT(bugprone-use-after-move): a moved-from string is empty
    // Assigning over strings of every other length.
    for (const std::size_t other : {0u, 7u, 8u, 30u}) {
      JsonString target(std::u16string(other, u'z'));
      target = moved;
      EXPECT_EQ(target, units);
      target = JsonString(std::u16string(other, u'z'));
      EXPECT_EQ(target, std::u16string(other, u'z'));
    }
    // Growing keeps the units already there.
    JsonString grown = copy;
    grown.resize_and_overwrite(length + 3, [length](char16_t* data, std::size_t) {
      data[length] = u'x';
      data[length + 1] = u'y';
      return length + 2;
    });
    EXPECT_EQ(grown, units + u"xy");
    EXPECT_LT(copy, grown);
  }
}

TEST(JsonList, EditsKeepTheOrderOfTheOtherItems) {
  JsonArray list{i(1), i(2), i(3)};
  list.insert(list.begin(), i(0));
  list.insert(list.begin() + 2, i(9));
  EXPECT_EQ(list, (JsonArray{i(0), i(1), i(9), i(2), i(3)}));
  const JsonArray more{i(7), i(8)};
  list.insert(list.begin() + 1, more.begin(), more.end());
  EXPECT_EQ(list, (JsonArray{i(0), i(7), i(8), i(1), i(9), i(2), i(3)}));
  list.erase(list.begin() + 1, list.begin() + 3);
  EXPECT_EQ(list, (JsonArray{i(0), i(1), i(9), i(2), i(3)}));
  EXPECT_EQ(erase_if(list, [](const JsonValue& v) { return *v.if_integer() % 3 == 0; }), 3u);
  EXPECT_EQ(list, (JsonArray{i(1), i(2)}));
  EXPECT_THROW(static_cast<void>(list.at(2)), std::out_of_range);
  // An item of the list itself, appended while the list grows.
  JsonArray strings;
  strings.push_back(JsonValue::string("a string past the inline limit"));
  for (int k = 0; k < 40; ++k) strings.push_back(strings[0]);
  EXPECT_EQ(strings.size(), 41u);
  EXPECT_EQ(strings.back(), strings.front());
  EXPECT_EQ(strings.back().text(), "a string past the inline limit");
}

}  // namespace
}  // namespace velunor::protocol::json
