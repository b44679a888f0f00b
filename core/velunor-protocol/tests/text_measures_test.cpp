#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velunor/protocol/runtime/pattern.hpp"
#include "velunor/protocol/text/code_units.hpp"
#include "velunor/protocol/text/measures.hpp"
#include "velunor/protocol/text/utf16.hpp"

namespace velunor::protocol::text {
namespace {

// Man, ZWJ, woman, ZWJ, girl: five scalars, one cluster.
const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
// Regional indicators F and R: two scalars, one cluster.
const std::string flag = "\U0001F1EB\U0001F1F7";
// "e" and a combining acute accent: two scalars, one cluster.
const std::string e_acute = "e\u0301";

TEST(TextMeasures, CountsScalarsUnitsAndClusters) {
  struct Case {
    std::string text;
    std::size_t scalars, units, clusters;
  };
  const std::vector<Case> cases = {
      {"", 0, 0, 0},
      {"abc", 3, 3, 3},
      {"\u00E9\u20AC", 2, 2, 2},
      {"\U0001F600", 1, 2, 1},
      {e_acute, 2, 2, 1},
      {flag, 2, 4, 1},
      {flag + flag, 4, 8, 2},
      {family, 5, 8, 1},
      {"\U0001F44D\U0001F3FD", 2, 4, 1},  // thumbs up with a skin tone
      {"\u1100\u1161\u11A8", 3, 3, 1},    // a Hangul syllable as jamo
      {"\r\n", 2, 2, 1},
      {"\xFF", 1, 1, 1},       // a stray byte is one U+FFFD
      {"a\xE2\x82", 2, 2, 2},  // so is a cut-off sequence
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scalar_count(c.text), c.scalars) << c.text;
    EXPECT_EQ(utf16_length(c.text), c.units) << c.text;
    EXPECT_EQ(utf16_length(c.text), utf16_from_utf8(c.text).size()) << c.text;
    EXPECT_EQ(grapheme_count(c.text), c.clusters) << c.text;
  }
}

TEST(TextMeasures, GraphemePrefixKeepsWholeClusters) {
  EXPECT_EQ(grapheme_prefix(e_acute + "x", 1), e_acute);
  EXPECT_EQ(grapheme_prefix(family + "ab", 1), family);
  EXPECT_EQ(grapheme_prefix(family + "ab", 2), family + "a");
  EXPECT_EQ(grapheme_prefix("abc", 0), "");
  EXPECT_EQ(grapheme_prefix("abc", 3), "abc");
  EXPECT_EQ(grapheme_prefix("abc", 99), "abc");
  EXPECT_EQ(grapheme_prefix("", 2), "");
}

TEST(TextMeasures, GraphemeEndsMarkEveryClusterEnd) {
  using Ends = std::vector<std::size_t>;
  EXPECT_EQ(grapheme_ends(""), Ends{});
  EXPECT_EQ(grapheme_ends("ab"), (Ends{1, 2}));
  EXPECT_EQ(grapheme_ends(e_acute + "x" + family), (Ends{3, 4, 4 + family.size()}));
  EXPECT_EQ(grapheme_ends("\r\n" + flag), (Ends{2, 2 + flag.size()}));
}

TEST(TextMeasures, TruncateCutsOnlyBetweenClusters) {
  struct Case {
    std::string text;
    std::size_t max;
    bool keep_end;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {flag, 1, false, ""},
      {flag, 1, true, ""},
      {flag, 2, false, flag},
      {"ab", 1, false, "a"},
      {"ab", 1, true, "b"},
      {"ab", 0, false, ""},
      {"ab", 0, true, ""},
      {"ab", 2, true, "ab"},
      {"", 5, false, ""},
      {e_acute + e_acute, 3, false, e_acute},
      {e_acute + e_acute, 3, true, e_acute},
      {"x" + e_acute, 1, true, ""},
      {"x" + e_acute, 1, false, "x"},
      {family + "ab", 6, false, family + "a"},
      {family + "ab", 4, false, ""},
      {"ab" + family, 5, true, family},
      {"ab" + family, 6, true, "b" + family},
      {"a" + flag + flag + "b", 4, false, "a" + flag},
      {"a" + flag + flag + "b", 4, true, flag + "b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(truncate(c.text, c.max, c.keep_end), c.expected)
        << c.text << " max " << c.max << (c.keep_end ? " keep end" : "");
  }
  // The result is a view into the text.
  const std::string text = "hello world";
  EXPECT_EQ(truncate(text, 5, true).data(), text.data() + 6);
}

TEST(TextMeasures, ControlsByGeneralCategory) {
  EXPECT_TRUE(has_no_controls("plain text with a space"));
  EXPECT_TRUE(has_no_controls(""));
  EXPECT_TRUE(has_no_controls(flag + e_acute + "\u00A0"));
  EXPECT_FALSE(has_no_controls(family));  // the zero-width joiner is Cf
  EXPECT_FALSE(has_no_controls("a\tb"));
  EXPECT_FALSE(has_no_controls("a\u200Bb"));
  EXPECT_FALSE(has_no_controls("soft\u00ADhyphen"));
  EXPECT_FALSE(has_no_controls("\u0085"));
  EXPECT_FALSE(has_no_controls(std::string("a\0b", 3)));
}

TEST(TextMeasures, LetterOrNumber) {
  for (char32_t c : {U'a', U'Z', U'\u01C5', U'\u02B0', U'\u05D0', U'7', U'\u0661', U'\u2160', U'\u00BD'}) {
    EXPECT_TRUE(is_letter_or_number(c)) << static_cast<std::uint32_t>(c);
  }
  for (char32_t c : {U'_', U' ', U'-', U'\u0301', U'\U0001F600', char32_t{0xD800}, char32_t{0x110000}}) {
    EXPECT_FALSE(is_letter_or_number(c)) << static_cast<std::uint32_t>(c);
  }
}

TEST(TextMeasures, Sha256Hex) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_hex(std::string("\0\x01", 2)).size(), 64u);
}

// ECMAScript white space and line terminators, and units that look similar
// but are not in the set.
const std::vector<char16_t> white_space = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0xA0,   0x1680, 0x2000,
                                           0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009,
                                           0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF};
const std::vector<char16_t> not_white_space = {0x08, 0x0E, 0x1F, 0x85, 0x180E, 0x200B, 0x200C, 0x2060, 0xFFFE};

TEST(TextMeasures, OneWhiteSpaceSetForTrimCollapseAndPatterns) {
  for (char16_t u : white_space) {
    const std::u16string s(1, u);
    const std::string utf8 = utf8_from_utf16(s);
    EXPECT_EQ(code_units::trim(s + u"x" + s + s), u"x") << std::hex << +u;
    EXPECT_EQ(trimmed(utf8 + "x y" + utf8), "x y") << std::hex << +u;
    EXPECT_EQ(code_units::normalize(u"a" + s + s + u"b" + s), u"a b") << std::hex << +u;
    EXPECT_EQ(runtime::text::pattern(R"(^\s$)", "", s), true) << std::hex << +u;
  }
  for (char16_t u : not_white_space) {
    const std::u16string s(1, u);
    const std::string utf8 = utf8_from_utf16(s);
    EXPECT_EQ(code_units::trim(s + u"x" + s), s + u"x" + s) << std::hex << +u;
    EXPECT_EQ(trimmed(utf8 + "x" + utf8), utf8 + "x" + utf8) << std::hex << +u;
    EXPECT_EQ(runtime::text::pattern(R"(\s)", "", s), false) << std::hex << +u;
  }
  EXPECT_EQ(code_units::trim(u" \t\u3000 "), u"");
  EXPECT_EQ(trimmed("\u00A0\u3000"), "");
  EXPECT_EQ(code_units::trim(u"\uFEFFa b\u3000"), u"a b");
  // Unpaired surrogates are ordinary units.
  EXPECT_EQ(code_units::trim(u" \xD800 "), u"\xD800");
}

TEST(TextMeasures, WellFormedUnits) {
  EXPECT_TRUE(code_units::well_formed(u""));
  EXPECT_TRUE(code_units::well_formed(u"a\U0001F600b"));
  EXPECT_FALSE(code_units::well_formed(u"a\xD800"));
  EXPECT_FALSE(
      code_units::well_formed(u"\xD800"
                              u"a"));
  EXPECT_FALSE(code_units::well_formed(u"\xDC00"));
  EXPECT_FALSE(code_units::well_formed(u"\xDC00\xD800"));
}

TEST(TextMeasures, UnitsMeasureAsTheirUtf8Form) {
  // Each measure on the units agrees with the same measure on their UTF-8
  // form, where an unpaired surrogate is U+FFFD.
  const std::vector<std::u16string> cases = {
      u"",
      u"a",
      u"\u007F\u0080\u07FF\u0800\uFFFF",
      u"a\U0001F600b",
      u"\xD800",
      u"a\xD800",
      u"\xDC00\xD800",
      u"\xD800\xD800\xDC00",
      u"\U0001F600\xDC00",
  };
  for (const auto& units : cases) {
    const std::string utf8 = protocol::text::utf8_from_utf16(units);
    EXPECT_EQ(code_units::scalar_count(units), protocol::text::scalar_count(utf8)) << utf8;
    EXPECT_EQ(code_units::utf8_length(units), utf8.size()) << utf8;
  }
  EXPECT_EQ(code_units::scalar_count(u"\xD800\xD800\xDC00"), 2U);
  EXPECT_EQ(code_units::utf8_length(u"\xD800\xD800\xDC00"), 7U);
}

TEST(TextMeasures, PhraseNormalForm) {
  struct Case {
    std::u16string in, out;
  };
  const std::vector<Case> cases = {
      {u"  \uFF28\uFF45\uFF4C\uFF4C\uFF4F\u2003World ", u"hello world"},
      {u"\u039F\u0394\u039F\u03A3 \u039F\u0394\u039F\u03A3", u"\u03BF\u03B4\u03BF\u03C2 \u03BF\u03B4\u03BF\u03C2"},
      {u"\uFB01ne \u2460", u"fine 1"},  // ligature and circled digit fold
      {u"e\u0301", u"\u00E9"},          // composed
      {u"\u0130", u"i\u0307"},          // full mapping, not Turkish
      {u"STRASSE \u00DF", u"strasse \u00DF"},
      {u"\u212B", u"\u00E5"},  // Angstrom sign
      {u"\t\r\n", u""},
      {u"", u""},
      {u"AB\xD800 CD", u"ab\xD800 cd"},
      {u"\xDC00 X  Y \xD800", u"\xDC00 x y \xD800"},
      {u"\uFF21\xD800\uFF22",
       u"a\xD800"
       u"b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(code_units::normalize(c.in), c.out) << utf8_from_utf16(c.in);
  }
  EXPECT_EQ(normalize_phrase("  \uFF28\uFF45\uFF4C\uFF4C\uFF4F\u2003World "), "hello world");
  EXPECT_EQ(normalize_phrase("Caf\u00C9  Cr\u00E8me"), "caf\u00E9 cr\u00E8me");
  // The normal form is a fixed point.
  for (const Case& c : cases) {
    EXPECT_EQ(code_units::normalize(c.out), c.out) << utf8_from_utf16(c.out);
  }
}

TEST(TextMeasures, CanonicalInstants) {
  const std::vector<std::pair<const char*, double>> accepted = {
      {"1970-01-01T00:00:00Z", 0},
      {"1970-01-01T00:00:01.250Z", 1250},
      {"2024-02-29T23:59:59.999Z", 1709251199999},
      {"2000-02-29T00:00:00Z", 951782400000},
      {"1969-12-31T23:59:59Z", -1000},
      {"1969-12-31T23:59:59.999Z", -1},
      {"0000-01-01T00:00:00Z", -62167219200000},
      {"9999-12-31T23:59:59.999Z", 253402300799999},
      {"2023-12-31T23:59:59Z", 1704067199000},
  };
  for (const auto& [text, millis] : accepted) {
    EXPECT_EQ(instant(text), millis) << text;
    EXPECT_EQ(code_units::instant(std::string_view(text)), millis) << text;
    EXPECT_EQ(code_units::instant(utf16_from_utf8(text)), millis) << text;
  }
  const std::vector<const char*> refused = {
      "1900-02-29T00:00:00Z",  // century, not a leap year
      "2023-02-29T00:00:00Z",
      "2023-04-31T00:00:00Z",
      "2024-13-01T00:00:00Z",
      "2024-00-01T00:00:00Z",
      "2024-01-00T00:00:00Z",
      "2024-01-01T24:00:00Z",
      "2024-01-01T00:60:00Z",
      "2024-01-01T00:00:60Z",  // no leap second
      "2024-01-01T00:00:00.5Z",
      "2024-01-01T00:00:00.50Z",
      "2024-01-01T00:00:00.5000Z",
      "2024-01-01T00:00:00.000",
      "2024-01-01t00:00:00Z",
      "2024-01-01T00:00:00z",
      "2024-01-01T00:00:00+00:00",
      "2024-01-01 00:00:00Z",
      "2024-01-01T00:00:00",
      "2024-1-01T00:00:00Z",
      "+024-01-01T00:00:00Z",
      "2024-01-01T00:00:00,000Z",
      "2024-01-01T00:00:0\u0661Z",  // a non-ASCII digit
      "",
  };
  for (const char* text : refused) {
    EXPECT_EQ(instant(text), std::nullopt) << text;
    EXPECT_EQ(code_units::instant(utf16_from_utf8(text)), std::nullopt) << text;
  }
  // Twenty units, but one of them is a surrogate pair's half.
  EXPECT_EQ(code_units::instant(u"2024-01-01T00:00:0\xD800Z"), std::nullopt);
}

}  // namespace
}  // namespace velunor::protocol::text
