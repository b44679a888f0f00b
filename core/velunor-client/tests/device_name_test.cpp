#include <gtest/gtest.h>

#include <ios>
#include <string>
#include <vector>

#include "velunor/client/identity/device_name.hpp"

namespace velunor::client {
namespace {

using identity::device_name;
using identity::enrollment::is_control_or_format;
using protocol::runtime::NativeText;

std::u16string named(std::u16string host) {
  auto made = device_name(NativeText(std::move(host)));
  EXPECT_TRUE(made);
  return made ? *made->canonical_json().if_string() : u"";
}

TEST(DeviceName, IsMadeFromTheHostName) {
  struct Row {
    std::u16string host;
    std::u16string name;
  };
  const std::u16string seventy(70, u'a');
  const std::vector<Row> rows = {
      {u"\tMy\u200BMac  ", u"MyMac"},
      {u"\u0001\u200E\uFEFF\u007F", u"Mac"},
      {u" \u00A0\u3000 ", u"Mac"},
      {u"", u"Mac"},
      {seventy, std::u16string(64, u'a')},
      {u"Desk\u2028Top", u"Desk\u2028Top"},
      // Cut at 64 characters, then the white space left at the end goes.
      {std::u16string(63, u'b') + u" tail", std::u16string(63, u'b')},
      // A character above U+FFFF counts once.
      {std::u16string(63, u'c') + u"\U0001F600xyz", std::u16string(63, u'c') + u"\U0001F600"},
      {u"Caf\u00E9\u00AD", u"Caf\u00E9"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(named(row.host), row.name) << NativeText(row.host);
  }
}

TEST(DeviceName, AnUnpairedSurrogateIsRefused) {
  EXPECT_EQ(device_name(NativeText(u"Mac\xD800")),
            std::unexpected(error::ClientError::local(error::LocalFailure::invalidInput)));
}

TEST(DeviceName, ControlAndFormatCharactersAreTheOnesDropped) {
  for (const char32_t dropped : {U'\u0000', U'\u001F', U'\u007F', U'\u009F', U'\u00AD', U'\u200B', U'\u200F', U'\u202A',
                                 U'\u202E', U'\u2060', U'\u2064', U'\uFEFF', U'\U000E0001'}) {
    EXPECT_TRUE(is_control_or_format(dropped)) << std::hex << static_cast<std::uint32_t>(dropped);
  }
  for (const char32_t kept : {U' ', U'a', U'\u00A0', U'\u2028', U'\u2029', U'\u00E9', U'\U0001F600'}) {
    EXPECT_FALSE(is_control_or_format(kept)) << std::hex << static_cast<std::uint32_t>(kept);
  }
}

}  // namespace
}  // namespace velunor::client
