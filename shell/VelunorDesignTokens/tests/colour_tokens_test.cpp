#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VelunorDesignTokens/velunor_tokens.hpp"

namespace VelunorDesignTokens {
namespace {

using VelunorPlatform::Views::Color;
namespace T = VelunorTokens;

struct ColourCase {
  std::string name;
  Color token;
  int red, green, blue;
  double opacity;
};

void expectColour(const ColourCase& c) {
  EXPECT_DOUBLE_EQ(c.token.red, c.red / 255.0) << c.name;
  EXPECT_DOUBLE_EQ(c.token.green, c.green / 255.0) << c.name;
  EXPECT_DOUBLE_EQ(c.token.blue, c.blue / 255.0) << c.name;
  EXPECT_DOUBLE_EQ(c.token.alpha, c.opacity) << c.name;
}

TEST(ColourTokens, EveryTokenHasItsChannelsAndOpacity) {
  const std::vector<ColourCase> cases = {
      {"Brand::drape", T::Brand::drape, 30, 77, 66, 1},
      {"Brand::drapeDeep", T::Brand::drapeDeep, 23, 61, 52, 1},
      {"Brand::drapeTint", T::Brand::drapeTint, 220, 232, 227, 1},
      {"Brand::ink", T::Brand::ink, 23, 32, 29, 1},
      {"Brand::inputEdge", T::Brand::inputEdge, 118, 132, 127, 1},
      {"Brand::onDrape", T::Brand::onDrape, 234, 241, 238, 1},
      {"Brand::onDrapeMute", T::Brand::onDrapeMute, 159, 183, 175, 1},
      {"Brand::paper", T::Brand::paper, 251, 252, 251, 1},
      {"Brand::rec", T::Brand::rec, 211, 38, 62, 1},
      {"Brand::rule", T::Brand::rule, 225, 231, 228, 1},
      {"Brand::slate", T::Brand::slate, 90, 104, 99, 1},
      {"Brand::steel", T::Brand::steel, 238, 242, 240, 1},
      {"Colours::blackOpacity0Point18", T::Colours::blackOpacity0Point18, 23, 32, 29, 0.18},
      {"Colours::blackOpacity0Point2", T::Colours::blackOpacity0Point2, 23, 32, 29, 0.2},
      {"Colours::blackOpacity0Point28", T::Colours::blackOpacity0Point28, 23, 32, 29, 0.28},
      {"Colours::blackOpacity0Point3", T::Colours::blackOpacity0Point3, 23, 32, 29, 0.3},
      {"Colours::clear", T::Colours::clear, 0, 0, 0, 0},
      {"Colours::documentContent", T::Colours::documentContent, 251, 252, 251, 1},
      {"Colours::primary", T::Colours::primary, 23, 32, 29, 1},
      {"Colours::quaternaryFill", T::Colours::quaternaryFill, 225, 231, 228, 1},
      {"Colours::red", T::Colours::red, 23, 32, 29, 1},              // the ink, not a red
      {"Colours::rgb1C202A", T::Colours::rgb1C202A, 23, 61, 52, 1},  // the digits are not the value
      {"Colours::rgb262B37", T::Colours::rgb262B37, 30, 77, 66, 1},
      {"Colours::rgb3C4457", T::Colours::rgb3C4457, 90, 104, 99, 1},
      {"Colours::secondary", T::Colours::secondary, 90, 104, 99, 1},
      {"Colours::white", T::Colours::white, 251, 252, 251, 1},  // off-white
      {"Colours::whiteOpacity0Point14", T::Colours::whiteOpacity0Point14, 234, 241, 238, 0.14},
      {"Bar::border", T::Bar::border, 234, 241, 238, 0.14},
      {"Bar::chipBorder", T::Bar::chipBorder, 234, 241, 238, 0.18},
      {"Bar::chipText", T::Bar::chipText, 234, 241, 238, 1},
      {"Bar::confirmed", T::Bar::confirmed, 234, 241, 238, 1},
      {"Bar::fill", T::Bar::fill, 23, 61, 52, 0.88},
      {"Bar::hint", T::Bar::hint, 159, 183, 175, 1},
      {"Bar::lead", T::Bar::lead, 159, 183, 175, 1},
      {"Bar::lost", T::Bar::lost, 234, 241, 238, 1},
      {"Bar::miniFill", T::Bar::miniFill, 234, 241, 238, 0.1},
      {"Bar::miniText", T::Bar::miniText, 234, 241, 238, 1},
      {"Bar::say", T::Bar::say, 234, 241, 238, 1},
      {"Bar::shadow", T::Bar::shadow, 23, 32, 29, 0.55},
      {"Bar::tally", T::Bar::tally, 211, 38, 62, 1},
      {"Banner::fill", T::Banner::fill, 220, 232, 227, 1},
      {"Banner::ink", T::Banner::ink, 23, 32, 29, 1},
      {"Banner::line", T::Banner::line, 225, 231, 228, 1},
      {"Setup::badFill", T::Setup::badFill, 220, 232, 227, 1},  // a pale green, not a red
      {"Setup::badLine", T::Setup::badLine, 225, 231, 228, 1},
      {"Setup::barFill", T::Setup::barFill, 23, 61, 52, 0.95},
      {"Setup::barQuiet", T::Setup::barQuiet, 159, 183, 175, 1},
      {"Setup::barStrong", T::Setup::barStrong, 234, 241, 238, 1},
      {"Setup::brandAccent", T::Setup::brandAccent, 30, 77, 66, 1},
      {"Setup::brandFill", T::Setup::brandFill, 220, 232, 227, 1},
      {"Setup::brandLine", T::Setup::brandLine, 30, 77, 66, 1},
      {"Setup::brick", T::Setup::brick, 23, 32, 29, 1},
      {"Setup::cardFill", T::Setup::cardFill, 255, 255, 255, 1},  // the only pure white
      {"Setup::cardLine", T::Setup::cardLine, 230, 232, 227, 1},
      {"Setup::chipLine", T::Setup::chipLine, 225, 231, 228, 1},
      {"Setup::dashLine", T::Setup::dashLine, 205, 211, 206, 1},
      {"Setup::dotOff", T::Setup::dotOff, 225, 231, 228, 1},
      {"Setup::footRule", T::Setup::footRule, 236, 237, 233, 1},
      {"Setup::ink", T::Setup::ink, 23, 32, 29, 1},
      {"Setup::keyFace", T::Setup::keyFace, 244, 245, 242, 1},
      {"Setup::keyFill", T::Setup::keyFill, 251, 252, 251, 1},
      {"Setup::keyLine", T::Setup::keyLine, 217, 220, 214, 1},
      {"Setup::line", T::Setup::line, 225, 231, 228, 1},
      {"Setup::menuBarItem", T::Setup::menuBarItem, 234, 241, 238, 1},
      {"Setup::ok", T::Setup::ok, 30, 77, 66, 1},
      {"Setup::okFill", T::Setup::okFill, 220, 232, 227, 1},
      {"Setup::okLine", T::Setup::okLine, 30, 77, 66, 1},
      {"Setup::stepOff", T::Setup::stepOff, 225, 231, 228, 1},
      {"Setup::surface", T::Setup::surface, 251, 252, 251, 1},
      {"Setup::toggleOff", T::Setup::toggleOff, 225, 231, 228, 1},
      {"Setup::tryFill", T::Setup::tryFill, 238, 245, 241, 1},
      {"Setup::waveIdle", T::Setup::waveIdle, 90, 104, 99, 1},
  };
  EXPECT_EQ(cases.size(), 72u);
  for (const ColourCase& c : cases) expectColour(c);
}

TEST(ColourTokens, TheStatusMarkIsTheSameRedInBothAppearances) {
  constexpr RGBChannels red{211 / 255.0, 38 / 255.0, 62 / 255.0};
  static_assert(T::Status::tally.light == red && T::Status::tally.dark == red);
  EXPECT_EQ(T::Status::tally, (AppearanceChannels{red, red}));
}

TEST(ColourTokens, OnlyNativeAndHierarchyTokensFollowTheAppearance) {
  EXPECT_EQ(T::Native::clear, NativeColour::clear);
  EXPECT_EQ(T::Native::editorText, NativeColour::textColor);
  EXPECT_EQ(resolveLight(T::Native::clear).alpha, 0);
  EXPECT_GT(resolveLight(T::Native::editorText).alpha, 0);
  using VelunorPlatform::Views::HierarchicalLevel;
  EXPECT_EQ(T::Hierarchy::primary, HierarchicalLevel::primary);
  EXPECT_EQ(T::Hierarchy::secondary, HierarchicalLevel::secondary);
  EXPECT_EQ(T::Hierarchy::tertiary, HierarchicalLevel::tertiary);
}

}  // namespace
}  // namespace VelunorDesignTokens
