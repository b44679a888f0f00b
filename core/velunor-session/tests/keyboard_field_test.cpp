#include <gtest/gtest.h>

#include <set>
#include <string>

#include "velunor/session/keyboard/field.hpp"

namespace velunor::session::keyboard {
namespace {

using KeyboardType = protocol::generated::IosKeyboardType;
using ReturnKey = protocol::generated::IosReturnKeyKind;

TEST(KeyboardField, NamesMapExactlyAndEachOnItsOwn) {
  struct Case {
    std::string keyboard_type;
    std::string return_key;
    KeyboardType::Case type;
    ReturnKey::Case key;
  };
  const std::vector<Case> cases = {
      {"url", "default", KeyboardType::url, ReturnKey::default_},
      {"URL", "go", KeyboardType::other, ReturnKey::go},
      {"", "", KeyboardType::other, ReturnKey::other},
      {"default", "emergencyCall", KeyboardType::default_, ReturnKey::emergencyCall},
      {"webSearch", "continue", KeyboardType::webSearch, ReturnKey::continue_},
      {"asciiCapableNumberPad", "Go", KeyboardType::asciiCapableNumberPad, ReturnKey::other},
      {" url", "done ", KeyboardType::other, ReturnKey::other},
      // A name of the other table is no name of this one.
      {"search", "url", KeyboardType::other, ReturnKey::other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyboard_type + " / " + c.return_key);
    const auto codes = field(c.keyboard_type, c.return_key);
    EXPECT_EQ(codes.keyboard_type.value(), c.type);
    EXPECT_EQ(codes.return_key_kind.value(), c.key);
  }
}

TEST(KeyboardSignInMarker, TwoMarkersDifferAndEachIsAVersion4Uuid) {
  std::set<std::string> seen;
  for (int i = 0; i < 2; ++i) {
    const auto marker = new_marker();
    ASSERT_TRUE(marker) << marker.error();
    ASSERT_EQ(marker->size(), 36U);
    for (const auto at : {8U, 13U, 18U, 23U}) EXPECT_EQ((*marker)[at], '-') << *marker;
    EXPECT_EQ((*marker)[14], '4') << *marker;
    EXPECT_NE(std::string("89ab").find((*marker)[19]), std::string::npos) << *marker;
    EXPECT_EQ(marker->find_first_not_of("0123456789abcdef-"), std::string::npos) << *marker;
    seen.insert(*marker);
  }
  EXPECT_EQ(seen.size(), 2U);
}

}  // namespace
}  // namespace velunor::session::keyboard
