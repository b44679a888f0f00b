#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VelunorPlatform/Views/Runtime/accessibility_tree.hpp"
#include "views_fixture.hpp"

namespace VelunorPlatform::Views {
namespace {

// The tree as text: role "label" for each element, children in brackets.
std::string outline(const std::vector<AccessibilityNode>& nodes) {
  std::string out;
  for (const AccessibilityNode& node : nodes) {
    if (!out.empty()) out += " ";
    out += node.role + " \"" + node.label + "\"";
    if (!node.children.empty()) out += " [" + outline(node.children) + "]";
  }
  return out;
}

class AccessibilityGroupingTest : public ::testing::Test, protected Testing::ViewsFixture {};

TEST_F(AccessibilityGroupingTest, GroupingsShapeTheTree) {
  struct Case {
    const char* name;
    AccessibilityChildren grouping;
    std::optional<std::string> label;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"kept children pass through", AccessibilityChildren::keep, {}, "text \"Title\" button \"Go\""},
      {"ignore makes one element with the label", AccessibilityChildren::ignore, "Summary", "group \"Summary\""},
      {"combine joins the children's labels, the hidden one left out",
       AccessibilityChildren::combine,
       {},
       "group \"Title, Go\""},
      {"contain keeps a container", AccessibilityChildren::contain, {}, "group \"\" [text \"Title\" button \"Go\"]"},
  };
  for (const Case& c : cases) {
    open([&] {
      Node group = hstack({text("Title"), text("Secret").accessibilityHidden(), button("Go", [] {}),
                           symbolImage("star").accessibilityHidden()})
                       .accessibilityChildren(c.grouping);
      if (c.label) group = std::move(group).accessibilityLabel(*c.label);
      return group;
    });
    EXPECT_EQ(outline(accessibilityTree(window_->root())), c.expected) << c.name;
  }
}

TEST_F(AccessibilityGroupingTest, AButtonIsLabelledByItsTextUnlessTold) {
  open([] {
    return vstack({button("Send", [] {}),
                   button(hstack({symbolImage("x"), text("Close")}), [] {}).accessibilityLabel("Dismiss")});
  });
  EXPECT_EQ(outline(accessibilityTree(window_->root())), "button \"Send\" button \"Dismiss\"");
}

}  // namespace
}  // namespace VelunorPlatform::Views
