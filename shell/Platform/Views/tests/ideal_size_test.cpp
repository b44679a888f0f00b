#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "VelunorPlatform/Views/Measure/ideal_size.hpp"
#include "views_fixture.hpp"

namespace VelunorPlatform::Views {
namespace {

class IdealSizeTest : public ::testing::Test, protected Testing::ViewsFixture {
 protected:
  // Five points a grapheme and ten a line at the size every case uses.
  Size measure(Node node, ProposedSize proposal) {
    open([&] { return zstack({node}).font(Font{10, FontWeight::regular, false, {}}); });
    return idealSize(window_->root(), metrics_, proposal);
  }
  FixedAdvanceTextMetrics metrics_{0.5, 1.0};
};

TEST_F(IdealSizeTest, SizesFollowTheOfferedRoom) {
  const double open = std::numeric_limits<double>::infinity();
  Modifiers::Frame wide;
  wide.maxWidth = open;
  struct Case {
    const char* name;
    Node node;
    ProposedSize proposal;
    Size expected;
  };
  const std::vector<Case> cases = {
      {"a text alone", text("abcd"), {}, {20, 10}},
      {"no text takes no room", text(""), {200, 0}, {0, 0}},
      {"words wrap within the width", text("aaaa bbbb cccc"), {50, {}}, {45, 20}},
      {"a line break starts a line", text("aa\nbbbb"), {}, {20, 20}},
      {"a line limit cuts the lines, the last saying more follows",
       text("aaaa bbbb cccc").lineLimit(1),
       {50, {}},
       {50, 10}},
      {"line spacing goes between lines", text("aaaa bbbb").lineSpacing(3), {20, {}}, {20, 23}},
      {"a word wider than the line breaks between characters", text("abcdefghij"), {20, {}}, {20, 30}},
      {"fixed horizontally it ignores the width", text("aaaa bbbb").fixedSize(true, false), {20, {}}, {45, 10}},
      {"padding adds and shrinks the offer", text("aaaa bbbb").padding(5), {30, {}}, {30, 30}},
      {"a fixed frame wins", text("ab").frame(100, {}), {}, {100, 10}},
      {"an open maximum takes the offer", text("ab").flexibleFrame(wide), {200, {}}, {200, 10}},
      {"an open maximum without an offer keeps the content", text("ab").flexibleFrame(wide), {}, {10, 10}},
      {"a font of the text's own", text("ab").font(Font{20, FontWeight::regular, false, {}}), {}, {20, 20}},
      {"a stack adds its spacing", vstack({text("ab"), text("abcd")}, Alignment::leading, 4), {}, {20, 24}},
      {"a spacer takes what is left",
       hstack({text("ab"), spacer(), text("cd")}, Alignment::center, 0),
       {100, {}},
       {100, 10}},
      {"without an offer a spacer is its minimum",
       hstack({text("ab"), spacer(6), text("cd")}, Alignment::center, 0),
       {},
       {26, 10}},
      {"the child wanting least goes first",
       hstack({text("aaaa bbbb"), text("cc")}, Alignment::center, 0),
       {30, {}},
       {30, 20}},
      {"a higher priority goes before",
       hstack({text("bb cc"), text("aaaa").layoutPriority(1)}, Alignment::center, 0),
       {30, {}},
       {30, 20}},
      {"layers take the largest", zstack({text("abcd"), text("a\nb\nc")}), {}, {20, 30}},
      {"a flow wraps its children", flow(10, {text("aaaa"), text("bbbb"), text("cccc")}), {50, {}}, {50, 30}},
      {"the first alternative that fits", firstThatFits({text("wide wide"), text("narrow")}), {30, {}}, {30, 10}},
      {"without an offer the first fits", firstThatFits({text("wide wide"), text("narrow")}), {}, {45, 10}},
      {"a shape takes the offer", shape(capsule()), {40, 12}, {40, 12}},
      {"a bordered button pads its label", button("ab", [] {}).buttonStyle(ButtonStyleKind::bordered), {}, {32, 20}},
      {"a plain button is its label", button("ab", [] {}).buttonStyle(ButtonStyleKind::plain), {}, {10, 10}},
      {"a sheet is the size of what it covers", sheet(text("ab"), text("a long sheet text"), [] {}), {}, {10, 10}},
  };
  for (const Case& c : cases) EXPECT_EQ(measure(c.node, c.proposal), c.expected) << c.name;
}

// A look as wide as a fixed capsule, its text block free to grow downwards:
// the fitting height is what a host sizes its panel by.
TEST_F(IdealSizeTest, TheFittingHeightOfAFixedWidthLookGrowsWithItsText) {
  auto look = [](std::vector<std::string> details) {
    std::vector<Node> lines = {text("Inserted the template into the page")};
    for (std::string& detail : details) lines.push_back(text(std::move(detail)));
    return hstack({symbolImage("checkmark").frame(22, 22),
                   vstack(std::move(lines), Alignment::leading, 0).fixedSize(false, true), spacer(0),
                   button("Undo", [] {}).buttonStyle(ButtonStyleKind::bordered)},
                  Alignment::center, 12)
        .padding(EdgeInsets{14, 18, 14, 18})
        .frame(320, {});
  };
  // 320 less the padding, the symbol, the button (its 20-point label, inset
  // and border) and three gaps leaves 184 points, 36 graphemes, for the
  // text block; up to two lines the symbol is the tallest.
  EXPECT_EQ(measure(look({}), {}), (Size{320, 50}));
  EXPECT_EQ(measure(look({"one detail"}), {}), (Size{320, 50}));
  EXPECT_EQ(measure(look({"one detail", "and another"}), {}), (Size{320, 58}));
  EXPECT_EQ(measure(look({"a detail long enough to need a second line", "one more"}), {}), (Size{320, 68}));
}

}  // namespace
}  // namespace VelunorPlatform::Views
