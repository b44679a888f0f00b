#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "json/number_digits.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/json/ecmascript.hpp"
#include "velunor/protocol/json/scanner.hpp"
#include "json_test_values.hpp"

namespace velunor::protocol::json {
namespace {

using namespace test_values;
JsonEntry member(std::string_view key, std::int64_t v) { return JsonEntry::make(key, i(v)); }

TEST(EcmascriptNumber, WritesTheNumberForm) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {100.0, "100"},
      {-1.5, "-1.5"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {123456789012345680000.0, "123456789012345680000"},
      {0.000001, "0.000001"},
      {0.0000012345, "0.0000012345"},
      {1e-7, "1e-7"},
      {2.5e-7, "2.5e-7"},
      {-1.25e-10, "-1.25e-10"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123.456, "123.456"},
      {-0.0, "0"},
      {0.0, "0"},
      {9007199254740992.0, "9007199254740992"},
      {-9007199254740991.0, "-9007199254740991"},
      {1.5e300, "1.5e+300"},
      {std::ldexp(1.0, -1017), "7.1202363472230444e-307"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(ecmascript::number(c.value), c.text) << c.text;
}

// The shortcuts of the digit search (starting at the shortest round-trip
// length, stopping there unless next to a power of two) give what the plain
// search from one digit gives.
TEST(EcmascriptNumber, ShortcutsAgreeWithTheFullDigitSearch) {
  auto same = [](double x) {
    const auto fast = ecmascript::number_digits(x);
    const auto full = ecmascript::number_digits_by_full_search(x);
    return std::string_view(fast.digits, fast.count) == std::string_view(full.digits, full.count) &&
           fast.exponent == full.exponent;
  };
  std::mt19937_64 random(20240611);
  int checked = 0;
  for (int k = 0; k < 100000; ++k) {
    const double x = std::bit_cast<double>(random() >> 1);  // positive, any exponent
    if (!std::isfinite(x) || x == 0.0) continue;
    ASSERT_TRUE(same(x)) << ecmascript::number(x);
    ++checked;
  }
  for (int e = -1074; e <= 1023; ++e) {
    for (const double x :
         {std::ldexp(1.0, e), std::nextafter(std::ldexp(1.0, e), 0.0), std::nextafter(std::ldexp(1.0, e), INFINITY)}) {
      if (std::isfinite(x) && x > 0) {
        ASSERT_TRUE(same(x)) << ecmascript::number(x);
      }
    }
  }
  EXPECT_GT(checked, 90000);
  // Short decimals (1 to 17 significant digits, every scale the writer meets
  // in plain layout) and their neighbours, where the fifteen-digit shortcut
  // is taken or refused.
  std::uniform_int_distribution<int> digits(1, 17);
  std::uniform_int_distribution<int> exponent(-9, 17);
  for (int k = 0; k < 100000; ++k) {
    std::string text = "0.";
    for (int d = digits(random); d > 0; --d) text += static_cast<char>('1' + random() % 9);
    text += "e" + std::to_string(exponent(random));
    const double x = std::stod(text);
    for (const double y : {x, std::nextafter(x, 0.0), std::nextafter(x, INFINITY)}) {
      ASSERT_TRUE(same(y)) << text << " " << ecmascript::number(y);
    }
  }
}

TEST(EcmascriptQuote, EscapesAsJsonStringifyDoes) {
  struct Case {
    std::u16string units;
    std::string text;
  };
  const Case cases[] = {
      {u"A\n\"\\\x7F\u00E9", "\"A\\n\\\"\\\\\x7F\xC3\xA9\""},
      {u"\b\t\f\r\x01\x1F/", "\"\\b\\t\\f\\r\\u0001\\u001f/\""},
      {u"\xDC00", "\"\\udc00\""},
      {u"\xD800", "\"\\ud800\""},
      {u"\xD800x\xDBFF", "\"\\ud800x\\udbff\""},
      {u"\xDE00\xD83D", "\"\\ude00\\ud83d\""},
      {u"\xD83D\xDE00", "\"\xF0\x9F\x98\x80\""},
      {u"\u20AC\uFFFF\u0800\u07FF", "\"\xE2\x82\xAC\xEF\xBF\xBF\xE0\xA0\x80\xDF\xBF\""},
      {u"", "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(ecmascript::quote(c.units), c.text) << c.text;
}

TEST(CanonicalWriter, WritesCompactText) {
  const JsonValue value = JsonValue::object(
      {JsonEntry::make("n", JsonValue::null()), JsonEntry::make("t", JsonValue::boolean(true)),
       JsonEntry::make("f", JsonValue::boolean(false)),
       JsonEntry::make("a", JsonValue::array({i(1), f(1.0), f(-0.0), JsonValue::array(), JsonValue::object()})),
       JsonEntry::make("s", JsonValue::string("x y")), JsonEntry::make("big", i(9223372036854775807)),
       JsonEntry::make("odd", i(9007199254740993)),
       JsonEntry::make("nan", f(std::numeric_limits<double>::quiet_NaN()))});
  EXPECT_EQ(canonical::serialize(value),
            "{\"n\":null,\"t\":true,\"f\":false,\"a\":[1,1,0,[],{}],\"s\":\"x y\","
            "\"big\":9223372036854776000,\"odd\":9007199254740992,\"nan\":null}");
  std::string buffer = "prefix:";
  canonical::write(i(-42), buffer);
  EXPECT_EQ(buffer, "prefix:-42");
}

TEST(CanonicalWriter, OrdersMembersAsEcmascriptProperties) {
  struct Case {
    JsonValue object;
    const char* text;
  };
  const Case cases[] = {
      {JsonValue::object({member("b", 1), member("a", 2), member("10", 3), member("2", 4)}),
       "{\"2\":4,\"10\":3,\"b\":1,\"a\":2}"},
      {JsonValue::object({member("01", 1), member("4294967295", 2), member("1", 3), member("", 4)}),
       "{\"1\":3,\"01\":1,\"4294967295\":2,\"\":4}"},
      {JsonValue::object({member("x", 1), member("4294967294", 2), member("0", 3), member("00", 4), member("-1", 5),
                          member("1.5", 6), member("12345678901", 7)}),
       "{\"0\":3,\"4294967294\":2,\"x\":1,\"00\":4,\"-1\":5,\"1.5\":6,\"12345678901\":7}"},
      // Keys repeated by code are all written, in member order.
      {JsonValue::object({member("z", 1), member("5", 2), member("z", 3), member("5", 4)}),
       "{\"5\":2,\"5\":4,\"z\":1,\"z\":3}"},
      {JsonValue::object({JsonEntry(u"\xD800", i(1)), JsonEntry(u"\uFF11", i(2))}),
       "{\"\\ud800\":1,\"\xEF\xBC\x91\":2}"},
  };
  for (const auto& c : cases) EXPECT_EQ(canonical::serialize(c.object), c.text) << c.text;
}

TEST(CanonicalWriter, RewritingScannedTextIsStable) {
  const char* documents[] = {
      "{\"b\":[1.0,-0,1e400,\"\\ud800\"],\"a\":{\"2\":0.1,\"1\":1E-7},\"10\":true}",
      "[\"\\u0041\\n\\u00e9\\uD83D\\uDE00\",12345678901234567890,-0.5e-10,null]",
  };
  for (const char* document : documents) {
    const auto first = scanner::parse(document);
    ASSERT_TRUE(first.has_value()) << document;
    const std::string text = canonical::serialize(*first);
    const auto second = scanner::parse(text);
    ASSERT_TRUE(second.has_value()) << text;
    EXPECT_EQ(canonical::serialize(*second), text);
  }
  EXPECT_EQ(canonical::serialize(*scanner::parse(documents[0])),
            "{\"10\":true,\"b\":[1,0,null,\"\\ud800\"],\"a\":{\"1\":1e-7,\"2\":0.1}}");
}

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64, Encodes) {
  struct Case {
    const char* input;
    const char* standard;
    const char* url;
  };
  const Case cases[] = {
      {"", "", ""},
      {"a", "YQ==", "YQ"},
      {"ab", "YWI=", "YWI"},
      {"abc", "YWJj", "YWJj"},
      {"abcd", "YWJjZA==", "YWJjZA"},
      {"\xFB\xFF", "+/8=", "-_8"},
      {"\xFF\xFF\xFE", "///+", "___-"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(canonical::base64_encode(std::string_view(c.input)), c.standard);
    EXPECT_EQ(canonical::base64url_encode(std::string_view(c.input)), c.url);
    EXPECT_EQ(canonical::base64url_encode(std::span<const std::uint8_t>(bytes(c.input))), c.url);
  }
}

TEST(Base64, DecodesLeniently) {
  struct Case {
    const char* text;
    std::optional<std::vector<std::uint8_t>> decoded;
  };
  const Case cases[] = {
      {"", bytes("")},
      {"YWI", bytes("ab")},
      {"YWI=", bytes("ab")},
      {"-_8", bytes("\xFB\xFF")},
      {"+/8", bytes("\xFB\xFF")},
      {"-_8=", bytes("\xFB\xFF")},
      {"-/+_", bytes("\xFB\xFF\xBF")},
      {"YQ", bytes("a")},
      {"YR", bytes("a")},
      {"YQ=", bytes("a")},
      {"YQ==", bytes("a")},
      {"YWJjZA", bytes("abcd")},
      {"Y", std::nullopt},
      {"YWJjY", std::nullopt},
      {"Y===", std::nullopt},
      {"====", std::nullopt},
      {"YQ==YQ", std::nullopt},
      {"YQ=A", std::nullopt},
      {"Y=Q=", std::nullopt},
      {"YQ==\n", std::nullopt},
      {"YW I", std::nullopt},
      {"YW.I", std::nullopt},
      {"YQ===", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(canonical::base64url_decode(c.text), c.decoded) << c.text;
}

TEST(Base64, Sha256AsBase64url) {
  EXPECT_EQ(canonical::sha256_base64url(std::string_view()), "47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU");
  EXPECT_EQ(canonical::sha256_base64url(std::string_view("abc")), "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0");
}

}  // namespace
}  // namespace velunor::protocol::json
