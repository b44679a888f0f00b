#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "VelunorPlatform/Views/Measure/layout.hpp"
#include "frame_rules.hpp"
#include "views_fixture.hpp"

namespace VelunorPlatform::Views {
namespace {

using Testing::Edge;
using Rule = Testing::FrameRule;

constexpr double open = std::numeric_limits<double>::infinity();

Modifiers::Frame filling(Alignment alignment, bool wide = true, bool tall = false) {
  Modifiers::Frame frame;
  if (wide) frame.maxWidth = open;
  if (tall) frame.maxHeight = open;
  frame.alignment = alignment;
  return frame;
}

// Five points a grapheme and ten a line, in a window of 200 by 100.
class LayoutTest : public ::testing::Test, protected Testing::ViewsFixture {
 protected:
  LayoutNode lay(Node node, Size window = {200, 100}) {
    open([&] { return std::move(node).font(Font{10, FontWeight::regular, false, {}}); });
    return layOut(window_->root(), window, metrics_);
  }
  Rect frameOf(const LayoutNode& root, const std::string& id) {
    const LayoutNode* node = findIdentified(root, id);
    EXPECT_NE(node, nullptr) << id;
    return node ? node->frame : Rect{};
  }
  FixedAdvanceTextMetrics metrics_{0.5, 1.0};
};

TEST_F(LayoutTest, FramesFollowTheStacksSpacersAndFrames) {
  struct Case {
    const char* name;
    Node node;
    std::string id;
    Rect expected;
  };
  const std::vector<Case> cases = {
      {"the root is centred in the window", text("abcd").accessibilityIdentifier("t"), "t", {90, 45, 20, 10}},
      {"a spacer pushes the last child to the trailing edge",
       hstack({text("ab"), spacer(), text("cd").accessibilityIdentifier("t")}, Alignment::center, 0),
       "t",
       {190, 45, 10, 10}},
      {"a spacer keeps its minimum when the room runs out",
       hstack({text(std::string(40, 'a')), spacer(30), text("cd").accessibilityIdentifier("t")}, Alignment::center, 0),
       "t",
       {190, 45, 10, 10}},
      {"a spacer in a column pushes down",
       vstack({text("ab"), spacer(), text("cd").accessibilityIdentifier("t")}, Alignment::center, 0),
       "t",
       {95, 90, 10, 10}},
      {"a spacer in a frame is as long as its frame",
       hstack({spacer().frame(11, 11), text("ab").accessibilityIdentifier("t"), spacer()}, Alignment::center, 0),
       "t",
       {11, 45, 10, 10}},
      {"an open maximum width takes the width, its content at the alignment",
       text("ab").flexibleFrame(filling(Alignment::trailing)).accessibilityIdentifier("t"),
       "t",
       {0, 45, 200, 10}},
      {"stacks align their children across",
       vstack({text("abcdefgh"), text("ab").accessibilityIdentifier("t")}, Alignment::leading, 0),
       "t",
       {80, 50, 10, 10}},
      {"a trailing column ends its children together",
       vstack({text("abcdefgh"), text("ab").accessibilityIdentifier("t")}, Alignment::trailing, 0),
       "t",
       {110, 50, 10, 10}},
      {"a row aligns its children to the bottom",
       hstack({text("a\nb\nc"), text("ab").accessibilityIdentifier("t")}, Alignment::bottom, 0),
       "t",
       {97.5, 55, 10, 10}},
      {"spacing goes between the children",
       hstack({text("ab"), text("cd").accessibilityIdentifier("t")}, Alignment::center, 6),
       "t",
       {103, 45, 10, 10}},
      {"a stretched child fills the column's width",
       vstack({text("ab"), colorFill(Color{}).frame(std::nullopt, 4).accessibilityIdentifier("t")}, Alignment::leading,
              0),
       "t",
       {0, 53, 200, 4}},
      {"a divider across a column is one point high and as wide as the column",
       vstack({text("abcd"), divider().accessibilityIdentifier("t"), text("ab")}, Alignment::leading, 0),
       "t",
       {0, 49.5, 200, 1}},
      {"fixed horizontally a text keeps its line, however narrow its column",
       vstack({text("aaaa bbbb cccc dddd eeee ffff gggg hhhh").fixedSize(true, false).accessibilityIdentifier("t")})
           .frame(50, std::nullopt),
       "t",
       {2.5, 45, 195, 10}},
      {"a text wraps within the width offered",
       text("aaaa bbbb cccc").frame(50, std::nullopt).accessibilityIdentifier("t"),
       "t",
       {75, 40, 50, 20}},
      {"the higher priority gets its room first",
       hstack({text("aaaa bbbb cccc dddd").accessibilityIdentifier("t"),
               text("eeee ffff gggg hhhh iiii").layoutPriority(1)},
              Alignment::top, 0)
           .frame(150, std::nullopt),
       "t",
       {30, 30, 20, 40}},
      {"padding insets the content",
       text("ab").padding(EdgeInsets{5, 7, 5, 7}).accessibilityIdentifier("t"),
       "t",
       {88, 40, 24, 20}},
  };
  for (const Case& c : cases) {
    const LayoutNode root = lay(c.node);
    EXPECT_EQ(frameOf(root, c.id), c.expected) << c.name;
  }
}

// A settings-like row: the label leading, the control at the trailing edge
// less the row's inset, whatever the label's length.
TEST_F(LayoutTest, ARowsControlEndsAtItsTrailingInset) {
  for (const std::string label : {"a", "a much longer label that wraps"}) {
    const LayoutNode root =
        lay(vstack({hstack({vstack({text(label)}, Alignment::leading, 2).fixedSize(false, true), spacer(8),
                            toggle(vstack({}), true, [](bool) {}).accessibilityIdentifier("switch")},
                           Alignment::center, 14)
                        .padding(EdgeInsets{10, 14, 10, 14})
                        .flexibleFrame(filling(Alignment::leading))
                        .accessibilityIdentifier("row")},
                   Alignment::leading, 0));
    Testing::expectFrames(root, {200, 100},
                          {{"switch", Edge::maxX, Rule::Against::node, Edge::maxX, -14, "row"},
                           {"switch", Edge::width, Rule::Against::length, Edge::width, 26},
                           {"row", Edge::width, Rule::Against::window, Edge::width, 0}},
                          label);
  }
}

// What a text laid out says of its lines: where each starts, each piece.
TEST_F(LayoutTest, TextLinesAreBrokenAndAlignedByTheLayout) {
  const LayoutNode root = lay(text("aaaa bb cc")
                                  .multilineAlignment(TextAlignment::center)
                                  .frame(40, std::nullopt)
                                  .accessibilityIdentifier("t"));
  const LayoutNode* node = findIdentified(root, "t");
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->lines.size(), 2u);
  EXPECT_EQ(node->lines[0].pieces.front().text, "aaaa bb");
  EXPECT_EQ(node->lines[0].width, 35);
  EXPECT_EQ(node->lines[1].pieces.front().text, "cc");
  EXPECT_EQ(node->lines[1].x, 12.5);  // centred under the first line
  EXPECT_EQ(node->lines[1].y, 10);
}

}  // namespace
}  // namespace VelunorPlatform::Views
