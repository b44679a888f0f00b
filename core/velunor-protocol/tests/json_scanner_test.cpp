#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "velunor/protocol/json/scanner.hpp"
#include "json_test_values.hpp"

namespace velunor::protocol::json {
namespace {

using scanner::parse;

using namespace test_values;

std::string nested(int depth, std::string_view inner = "") {
  return std::string(static_cast<std::size_t>(depth), '[') + std::string(inner) +
         std::string(static_cast<std::size_t>(depth), ']');
}

TEST(JsonScanner, RefusesWithTheReasonAndOffset) {
  struct Case {
    std::string input;
    const char* reason;
    std::uint64_t offset;
  };
  const Case cases[] = {
      {"", "unexpected end of document", 0},
      {"  ", "unexpected end of document", 2},
      {"[", "unexpected end of document", 1},
      {"[1 2]", "expected , or ] in an array", 3},
      {"[1", "expected , or ] in an array", 2},
      {"[1,]", "expected a digit", 3},
      {"{1:2}", "expected \"", 1},
      {"{\"a\" 1}", "expected :", 5},
      {"{\"a\":1", "expected , or } in an object", 6},
      {"{\"a\":1 \"b\":2}", "expected , or } in an object", 7},
      {"{\"a\":1,}", "expected \"", 7},
      {"{\"a\":1,\"a\":2}", "duplicate object key", 7},
      {"{\"a\":1,\"\\u0061\":2}", "duplicate object key", 7},
      {"{\"a\":{\"b\":1},\"b\":{\"b\":2}, \"a\" x}", "duplicate object key", 26},
      {"\xEF\xBB\xBF{}", "expected a digit", 0},
      {"-", "expected a digit", 1},
      {"+1", "expected a digit", 0},
      {"1.", "expected fractional digits", 2},
      {"1.e5", "expected fractional digits", 2},
      {"1e+", "expected exponent digits", 3},
      {"1E", "expected exponent digits", 2},
      {"01", "trailing bytes after the document", 1},
      {"truex", "trailing bytes after the document", 4},
      {"[] x", "trailing bytes after the document", 3},
      {"tru", "expected true", 0},
      {"[fals]", "expected false", 1},
      {"nul", "expected null", 0},
      {"\"abc", "unterminated string", 4},
      {"\"abc\\", "unterminated escape", 5},
      {"\"\\x\"", "unknown escape", 2},
      {"\"a\tb\"", "an unescaped control character in a string", 2},
      {"\"\xFF\"", "a string is not valid UTF-8", 3},
      {"\"\xFF\\n\"", "a string is not valid UTF-8", 2},
      {"\"\\n\xC3\"", "a string is not valid UTF-8", 5},
      {"\"\xFF\x01\"", "an unescaped control character in a string", 2},
      {"\"\xFF", "unterminated string", 2},
      {"\"\\u12zz\"", "a \\u escape is not hexadecimal", 5},
      {"\"\\u12", "a short \\u escape", 3},
      {"\"\\u1\"", "a short \\u escape", 3},
      {nested(129), "nested too deeply", 128},
      {"[{\"a\":" + nested(127) + "}]", "nested too deeply", 132},
  };
  for (const auto& c : cases) {
    const auto result = parse(c.input);
    ASSERT_FALSE(result.has_value()) << c.input;
    EXPECT_EQ(result.error(), (JsonScanError{c.reason, c.offset})) << c.input;
  }
}

TEST(JsonScanner, RefusesUtf8ThatIsNotShortestOrNotAScalarValue) {
  const char* invalid[] = {
      "\xC0\xAF",          // overlong "/"
      "\xE0\x80\xAF",      // overlong, three bytes
      "\xF0\x80\x80\xAF",  // overlong, four bytes
      "\xED\xA0\x80",      // encoded surrogate D800
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xF5\x80\x80\x80",  // lead byte that never appears
      "\x80",              // lone continuation byte
      "\xE2\x82",          // truncated sequence
  };
  for (const char* bytes : invalid) {
    const std::string input = std::string("\"") + bytes + "\"";
    EXPECT_EQ(parse(input).error(), (JsonScanError{"a string is not valid UTF-8", input.size()})) << input;
  }
  const auto valid = parse("\"\x7F\xC2\x80\xE2\x82\xAC\xED\x9F\xBF\xEE\x80\x80\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\"");
  ASSERT_TRUE(valid.has_value());
  EXPECT_EQ(*valid, units(u"\x7F\x80\u20AC\uD7FF\uE000\xD83D\xDE00\xDBFF\xDFFF"));
}

TEST(JsonScanner, ReadsValues) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string input;
    JsonValue expected;
  };
  const Case cases[] = {
      {" [1, 2] ", JsonValue::array({i(1), i(2)})},
      {"\t\r\n[]\n", JsonValue::array()},
      {"{}", JsonValue::object()},
      {"0", i(0)},
      {"1.0", f(1.0)},
      {"1e2", f(100.0)},
      {"-1.5E-3", f(-0.0015)},
      {"-9223372036854775808", i(std::numeric_limits<std::int64_t>::min())},
      {"9223372036854775807", f(9223372036854775808.0)},
      {"9007199254740993", i(9007199254740992)},
      {"-9007199254740993", i(-9007199254740992)},
      {"123456789012345678901234567890", f(1.2345678901234568e29)},
      {"1e400", f(inf)},
      {"-1e400", f(-inf)},
      {"1e-400", f(0.0)},
      {"0.000000000000000000000000000000000000000000000001e-300", f(0.0)},
      {"1000000000000000000000000000000000000000e-10", f(1e29)},
      {"1e999999999999999999999999", f(inf)},
      {"true", JsonValue::boolean(true)},
      {"false", JsonValue::boolean(false)},
      {"null", JsonValue::null()},
      {"\"\\\"\\/\\\\\\b\\f\\n\\r\\t\"", units(u"\"/\\\b\f\n\r\t")},
      {"\"\\ud800\"", units(u"\xD800")},
      {"\"\\ud83d\\ude00\"", units(u"\xD83D\xDE00")},
      {"\"\\uDC00\\uD800x\"", units(u"\xDC00\xD800x")},
      {"\"caf\xC3\xA9 \\u00e9\"", units(u"caf\u00e9 \u00e9")},
      {"\"" + std::string(40, 'a') + "\\t" + std::string(20, 'b') + "\xC3\xA9\"",
       units(std::u16string(40, u'a') + u"\t" + std::u16string(20, u'b') + u"\u00e9")},
      {"{\"a\":[true,{\"b\":null}],\"A\":\"\"}",
       JsonValue::object({JsonEntry::make("a", JsonValue::array({JsonValue::boolean(true),
                                                                 JsonValue::object({JsonEntry::make("b", {})})})),
                          JsonEntry::make("A", JsonValue::string(""))})},
  };
  for (const auto& c : cases) {
    const auto result = parse(c.input);
    ASSERT_TRUE(result.has_value()) << c.input << ": " << result.error();
    EXPECT_EQ(*result, c.expected) << c.input;
  }
}

TEST(JsonScanner, NegativeZeroIsAFloatWithItsSign) {
  for (const char* input : {"-0", "-0.0", "-0e5", "-1e-400"}) {
    const auto result = parse(input);
    ASSERT_TRUE(result.has_value()) << input;
    ASSERT_EQ(result->kind(), JsonKind::Float) << input;
    EXPECT_TRUE(std::signbit(*result->if_float())) << input;
  }
}

TEST(JsonScanner, NestingLimitIs128Containers) {
  EXPECT_TRUE(parse(nested(128)).has_value());
  std::string objects;
  for (int d = 0; d < 127; ++d) objects += "{\"k\":";
  objects += "[]" + std::string(127, '}');
  EXPECT_TRUE(parse(objects).has_value());
  // Depth falls when a container ends, so siblings may each go deep.
  EXPECT_TRUE(parse("[" + nested(127) + "," + nested(127) + "]").has_value());
  EXPECT_EQ(parse(std::string(100000, '[')).error(), (JsonScanError{"nested too deeply", 128}));
}

TEST(JsonScanner, RepeatedKeysAreFoundInLargeObjects) {
  // Large objects check keys through a hash table rather than a linear scan.
  std::string document = "{";
  for (int k = 0; k < 200; ++k) document += "\"key" + std::to_string(k) + "\":{\"key0\":" + std::to_string(k) + "},";
  const std::string unique = document + "\"last\":0}";
  const auto parsed = parse(unique);
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_EQ(parsed->if_object()->size(), 201u);
  EXPECT_EQ(*parsed->get("key150")->get("key0"), i(150));
  for (int repeated : {0, 16, 17, 18, 199}) {
    const std::string key = "\"k\\u0065y" + std::to_string(repeated) + "\"";
    const std::string input = document + key + ":1}";
    EXPECT_EQ(parse(input).error(), (JsonScanError{"duplicate object key", document.size()})) << repeated;
  }
}

TEST(JsonScanner, AFailedScanLeavesNothingForTheNext) {
  EXPECT_FALSE(parse("[[1,2,{\"a\":[3,{\"b\":4,").has_value());
  EXPECT_EQ(
      *parse("[[5],{\"c\":[]}]"),
      JsonValue::array({JsonValue::array({i(5)}), JsonValue::object({JsonEntry::make("c", JsonValue::array())})}));
}

// Documents past the scratch budget keep their lists for the next one: what
// a large document left must not show in the next, whatever its size, and
// the repeated-key refusal holds in every one of them.
TEST(JsonScanner, LargeDocumentsInARowScanAsEachAlone) {
  const auto numbers = [](int count, int offset) {
    std::string text = "[";
    for (int k = 0; k < count; ++k) text += (k ? "," : "") + std::to_string(k + offset);
    return text + "]";
  };
  const auto keys = [](int count, std::string_view last) {
    std::string text = "{";
    for (int k = 0; k < count; ++k) text += "\"k" + std::to_string(k) + "\":[" + std::to_string(k) + "],";
    return text + std::string(last) + "}";
  };
  for (const int count : {70000, 40000, 70000, 3}) {
    SCOPED_TRACE(count);
    const auto array = parse("[" + numbers(count, 1) + "," + numbers(2, count) + "]");
    ASSERT_TRUE(array.has_value()) << array.error();
    const auto& outer = *array->if_array();
    ASSERT_EQ(outer.size(), 2u);
    ASSERT_EQ(outer[0].if_array()->size(), static_cast<std::size_t>(count));
    EXPECT_EQ(outer[0].if_array()->back(), i(count));
    EXPECT_EQ(*outer[1].if_array(), (JsonArray{i(count), i(count + 1)}));
    const auto object = parse(keys(count, "\"end\":0"));
    ASSERT_TRUE(object.has_value()) << object.error();
    EXPECT_EQ(object->if_object()->size(), static_cast<std::size_t>(count) + 1);
    const std::string repeated = keys(count, "\"k1\":0");
    EXPECT_EQ(parse(repeated).error(), (JsonScanError{"duplicate object key", repeated.size() - 7}));
  }
}

// A scanned tree's strings and lists share memory blocks: each part must
// stay whole when moved out of the tree, edited in place, or ended on another
// thread than its neighbours.
TEST(JsonScanner, PartsOfATreeLiveOnWithoutIt) {
  std::string text = "[";
  for (int k = 0; k < 300; ++k) {
    text += std::string(k ? "," : "") + R"({"a long key number )" + std::to_string(k) + R"(":"a long value number )" +
            std::to_string(k) + R"(","list":[1,"two units and more"]})";
  }
  text += "]";
  const auto expected_member = [](int k) {
    return JsonEntry::make("a long key number " + std::to_string(k),
                           JsonValue::string("a long value number " + std::to_string(k)));
  };
  auto tree = parse(text);
  ASSERT_TRUE(tree.has_value()) << tree.error();
  JsonArray& records = *tree->if_array();
  ASSERT_EQ(records.size(), 300u);
  JsonValue kept = std::move(records[17]);
  JsonValue copied = records[18];
  JsonArray half;
  for (std::size_t k = 150; k < 300; ++k) half.push_back(std::move(records[k]));
  // Edits: a member added (the object grows out of its block), a string replaced.
  JsonObject& first = *records[0].if_object();
  first.push_back(JsonEntry::make("added", JsonValue::string("after the scan")));
  *first[0].value.if_string() = JsonString(std::u16string(u"replaced, and longer than inline"));
  std::thread other([moved = std::move(half)]() mutable { moved = JsonArray(); });
  tree = JsonValue();
  other.join();
  ASSERT_NE(kept.if_object(), nullptr);
  EXPECT_EQ(kept.if_object()->front(), expected_member(17));
  EXPECT_EQ(*kept.get("list"), JsonValue::array({i(1), JsonValue::string("two units and more")}));
  EXPECT_EQ(copied.if_object()->front(), expected_member(18));
}

// What a refused document had built is ended with it (the leak checker
// finds anything left), and the next scan is whole.
TEST(JsonScanner, ARefusalLateInALargeDocumentEndsWhatItBuilt) {
  std::string text = "{";
  for (int k = 0; k < 2000; ++k)
    text += R"("key number )" + std::to_string(k) + R"(":["a value past the inline limit"],)";
  const std::string refused = text + R"("key number 5":0})";
  EXPECT_EQ(parse(refused).error(), (JsonScanError{"duplicate object key", refused.size() - 17}));
  const auto accepted = parse(text + R"("last":"the last value of all"})");
  ASSERT_TRUE(accepted.has_value()) << accepted.error();
  EXPECT_EQ(accepted->if_object()->size(), 2001u);
  EXPECT_EQ(accepted->get("last")->text(), "the last value of all");
}

TEST(JsonScanner, ErrorHasADebugForm) {
  std::ostringstream out;
  out << JsonScanError{"unterminated string", 4};
  EXPECT_EQ(out.str(), "JsonScanError { reason: \"unterminated string\", offset: 4 }");
}

}  // namespace
}  // namespace velunor::protocol::json
