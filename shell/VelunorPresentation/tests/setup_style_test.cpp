#include <gtest/gtest.h>

#include "VelunorPresentation/setup_style.hpp"

namespace VelunorPresentation {
namespace {

namespace Tokens = VelunorDesignTokens::VelunorTokens;

TEST(SetupStyle, EntriesAreTheirTokens) {
  static_assert(SetupStyle::padding == Tokens::Insets::points34And40And30And40);
  static_assert(SetupStyle::columnInsets == VelunorPlatform::Views::EdgeInsets{48, 40, 0, 40});
  static_assert(SetupStyle::footerInsets == VelunorPlatform::Views::EdgeInsets{0, 40, 0, 24});
  // Two entries of one font, kept apart by their roles.
  static_assert(SetupStyle::rowLabel == SetupStyle::capLabel);
  static_assert(SetupStyle::rowLabel == Tokens::Typography::system13medium);
  static_assert(SetupStyle::title == Tokens::Typography::system30bold);
  static_assert(SetupStyle::subtitle == Tokens::Typography::system15);
  static_assert(SetupStyle::keyLabel == Tokens::Typography::system15medium);
  static_assert(SetupStyle::notice == Tokens::Typography::system12Point5medium);
  static_assert(SetupStyle::cardFill == Tokens::Setup::cardFill);
  static_assert(SetupStyle::footRule == Tokens::Setup::footRule);
  EXPECT_EQ(SetupStyle::brick, Tokens::Brand::ink);  // the "brick" of the palette is its ink
}

}  // namespace
}  // namespace VelunorPresentation
