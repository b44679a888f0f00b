#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "VelunorDesignTokens/velunor_tokens.hpp"
#include "VelunorPresentation/pane_top.hpp"
#include "kit_probe.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::pane_top_test {
namespace {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using namespace Testing;
using Views::NodeKind;

class PaneTops : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  std::vector<NodeKind> kinds() const {
    std::vector<NodeKind> out;
    for (const auto& child : window_->root().children) out.push_back(child.node.kind);
    return out;
  }
};

TEST_F(PaneTops, TheTitleLeadsAndOnlyGivenPartsFollowItBeforeAndAfterTheSpacer) {
  struct Case {
    const char* name;
    std::optional<std::string> subtitle;
    bool trailing;
    std::vector<NodeKind> kinds;
  };
  const std::vector<Case> cases{
      {"title alone", std::nullopt, false, {NodeKind::text, NodeKind::spacer}},
      {"with a subtitle", "12 words today", false, {NodeKind::text, NodeKind::text, NodeKind::spacer}},
      {"with a trailing view", std::nullopt, true, {NodeKind::text, NodeKind::spacer, NodeKind::button}},
      {"with both", "12 words today", true, {NodeKind::text, NodeKind::text, NodeKind::spacer, NodeKind::button}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open([&] {
      return PaneTop{
          "Home", c.subtitle,
          c.trailing ? std::optional(Views::button("New", [] {}).accessibilityIdentifier("pane.new")) : std::nullopt}
          .body();
    });
    const auto& root = window_->root();
    EXPECT_EQ(kinds(), c.kinds);
    EXPECT_EQ(root.node.kind, NodeKind::hstack);
    EXPECT_EQ(root.node.spacing, 10);
    EXPECT_EQ(root.node.alignment, Views::Alignment::center);
    EXPECT_EQ(root.node.modifiers.padding, (Views::EdgeInsets{16, 22, 16, 22}));
    const auto& title = root.children.front();
    EXPECT_EQ(runsText(title), "Home");
    EXPECT_EQ(title.node.modifiers.font, Tokens::Typography::system17semibold);
    const auto spacer =
        std::ranges::find_if(root.children, [](const auto& e) { return e.node.kind == NodeKind::spacer; });
    ASSERT_NE(spacer, root.children.end());
    EXPECT_EQ(spacer->node.minLength, 0);
    if (c.subtitle) {
      const auto& subtitle = root.children.at(1);
      EXPECT_EQ(runsText(subtitle), *c.subtitle);
      EXPECT_EQ(subtitle.node.modifiers.font, Tokens::Typography::system12);
      EXPECT_EQ(subtitle.node.modifiers.foreground, (Views::Foreground{Views::HierarchicalLevel::secondary}));
    }
    EXPECT_EQ(identifiers(root), c.trailing ? std::vector<std::string>{"pane.new"} : std::vector<std::string>{});
  }
}

TEST_F(PaneTops, OnlyTheTitleIsAHeader) {
  open([] { return PaneTop{"Settings", "General", std::nullopt}.body(); });
  const auto nodes = tree(window_->root());
  std::vector<std::string> headers;
  for (const auto& node : nodes) {
    if (std::ranges::count(node.traits, Views::AccessibilityTrait::header) > 0) headers.push_back(node.label);
  }
  EXPECT_EQ(headers, std::vector<std::string>{"Settings"});
}

}  // namespace
}  // namespace VelunorPresentation::pane_top_test
