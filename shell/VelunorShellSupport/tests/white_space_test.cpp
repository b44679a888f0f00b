#include "VelunorShellSupport/white_space.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <string>
#include <string_view>

namespace VelunorShellSupport::white_space_test {

TEST(WhiteSpace, AgreesWithTheCharacterDatabaseOnEveryScalar) {
  for (char32_t scalar = 0; scalar <= 0x10FFFF; ++scalar) {
    const bool expected = u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_WHITE_SPACE);
    ASSERT_EQ(isWhiteSpace(scalar), expected) << std::hex << static_cast<std::uint32_t>(scalar);
  }
}

TEST(WhiteSpace, TrimsOnlyWhiteSpaceScalarsAtEitherEnd) {
  const struct {
    std::string text;
    std::string trimmed;
  } cases[] = {
      {"", ""},
      {" \t\n", ""},
      {"  Notes  ", "Notes"},
      {"\xE3\x80\x80Notes\xC2\xA0", "Notes"},      // ideographic space, no-break space
      {"\xE2\x80\xA8 a b \xE2\x80\x89", "a b"},    // line separator, thin space
      {"\xE2\x80\x8BNotes", "\xE2\x80\x8BNotes"},  // zero-width space is not White_Space
      {"\xC2Notes ", "\xC2Notes"},                 // a broken sequence counts as text
      {" \xA0", "\xA0"},                           // a lone continuation byte too
      {"\xE3\x80", "\xE3\x80"},                    // a truncated space
  };
  for (const auto& row : cases) EXPECT_EQ(trimmingWhiteSpace(row.text), row.trimmed) << row.text;
}

TEST(WhiteSpace, SpaceSeparatorsAgreeWithTheCharacterDatabaseOnEveryScalar) {
  for (char32_t scalar = 0; scalar <= 0x10FFFF; ++scalar) {
    const bool expected = u_charType(static_cast<UChar32>(scalar)) == U_SPACE_SEPARATOR;
    ASSERT_EQ(isSpaceSeparator(scalar), expected) << std::hex << static_cast<std::uint32_t>(scalar);
  }
}

TEST(WhiteSpace, TrimsSpacesAndTabsButKeepsLineBreaks) {
  const struct {
    std::string text;
    std::string trimmed;
  } cases[] = {
      {" \t Notes\t ", "Notes"},
      {"\xE3\x80\x80"
       "a\tb\xE2\x80\x89",
       "a\tb"},                                                    // ideographic and thin space go, the inner tab stays
      {"\nNotes\r", "\nNotes\r"},                                  // line breaks are not trimmed here
      {"\xC2\x85Notes\xE2\x80\xA8", "\xC2\x85Notes\xE2\x80\xA8"},  // nor next line and line separator
      {"\vNotes\f", "\vNotes\f"},
      {" \xC2", "\xC2"},  // a broken sequence counts as text
  };
  for (const auto& row : cases) EXPECT_EQ(trimmingSpacesAndTabs(row.text), row.trimmed) << row.text;
}

}  // namespace VelunorShellSupport::white_space_test
