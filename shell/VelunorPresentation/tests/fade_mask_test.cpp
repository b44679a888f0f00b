#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorDesignTokens/velunor_tokens.hpp"
#include "VelunorPresentation/fade_mask.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::fade_mask_test {
namespace {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using Views::NodeKind;

// The mask lets the content through at full strength down to 16 points
// above the bottom edge, then fades it to nothing at the edge itself.
TEST(BottomFadeMask, IsOpaqueWhiteAboveAWhiteToClearGradientOverTheLastSixteenPoints) {
  const Views::Node mask = bottomFadeMask();
  ASSERT_EQ(mask.kind, NodeKind::vstack);
  EXPECT_EQ(mask.spacing, 0.0) << "no gap between the opaque part and the fade";
  ASSERT_EQ(mask.children.size(), 2U);

  const auto& opaque = mask.children[0];
  EXPECT_EQ(opaque.kind, NodeKind::colorFill);
  EXPECT_EQ(opaque.color, Tokens::Colours::white);
  EXPECT_FALSE(opaque.modifiers.frame) << "the opaque part takes whatever height the fade leaves";

  const auto& fade = mask.children[1];
  ASSERT_EQ(fade.kind, NodeKind::gradient);
  ASSERT_TRUE(fade.modifiers.frame);
  EXPECT_EQ(fade.modifiers.frame->height, 16.0);
  EXPECT_EQ(fade.modifiers.frame->width, std::nullopt) << "the fade spans the area's whole width";
  EXPECT_EQ(fade.gradient.stops,
            (std::vector<Views::GradientStop>{{Tokens::Colours::white, 0}, {Tokens::Colours::clear, 1}}));
  EXPECT_EQ(fade.gradient.start, (Views::Point{0.5, 0})) << "white at the top";
  EXPECT_EQ(fade.gradient.end, (Views::Point{0.5, 1})) << "clear at the bottom";
}

class FadingScrollArea : public ::testing::Test, protected Views::Testing::ViewsFixture {};

// Masking leaves the area itself alone: its content stays where it was and
// reachable, only the mask is added, and it lasts through the window.
TEST_F(FadingScrollArea, KeepsItsContentAndCarriesTheMaskIntoTheWindow) {
  auto& probe = open([] {
    std::vector<Views::Node> lines;
    for (int n = 0; n < 40; ++n) lines.push_back(Views::text("Line " + std::to_string(n)));
    lines.push_back(Views::button("Go on", [] {}).accessibilityIdentifier("area.goOn"));
    return fadingOutAtBottom(Views::scrollView({Views::vstack(std::move(lines))}).accessibilityIdentifier("area"))
        .frame(300, 200);
  });
  const auto& area = probe.find("area");
  EXPECT_EQ(area.node.kind, NodeKind::scroll);
  ASSERT_TRUE(area.node.modifiers.mask);
  const auto& mask = *area.node.modifiers.mask;
  ASSERT_EQ(mask.kind, NodeKind::vstack);
  ASSERT_EQ(mask.children.size(), 2U);
  EXPECT_EQ(mask.children[1].kind, NodeKind::gradient);
  ASSERT_EQ(area.children.size(), 1U);
  EXPECT_EQ(area.children[0].children.size(), 41U);
  EXPECT_TRUE(probe.exists("area.goOn")) << "what lies under the fade still answers";
}

}  // namespace
}  // namespace VelunorPresentation::fade_mask_test
