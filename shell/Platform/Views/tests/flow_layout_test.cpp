#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "VelunorPlatform/Views/Layout/flow_layout.hpp"
#include "VelunorPlatform/Views/Layout/text_metrics.hpp"

namespace VelunorPlatform::Views {
namespace {

struct FlowCase {
  const char* name;
  std::vector<Size> children;
  double width;
  FlowArrangement expected;
};

TEST(FlowLayout, ArrangesLinesAsTheTableSays) {
  const double open = std::numeric_limits<double>::infinity();
  const std::vector<FlowCase> cases = {
      {"no children", {}, 100, {{}, 0, 0}},
      {"one child wider than the width overflows on the first line", {{300, 20}}, 100, {{{0, 0}}, 300, 20}},
      {"a child ending exactly at the width stays",
       {{40, 20}, {40, 20}, {40, 20}},
       140,
       {{{0, 0}, {50, 0}, {100, 0}}, 140, 20}},
      {"one point less breaks the third child",
       {{40, 20}, {40, 20}, {40, 20}},
       139,
       {{{0, 0}, {50, 0}, {0, 30}}, 90, 50}},
      {"lines are top-aligned and as high as the tallest",
       {{40, 10}, {40, 30}, {40, 5}},
       95,
       {{{0, 0}, {50, 0}, {0, 40}}, 90, 45}},
      {"an open width keeps one line", {{40, 20}, {40, 20}, {40, 20}}, open, {{{0, 0}, {50, 0}, {100, 0}}, 140, 20}},
      {"a narrower placement re-breaks", {{40, 20}, {40, 20}, {40, 20}}, 90, {{{0, 0}, {50, 0}, {0, 30}}, 90, 50}},
  };
  for (const FlowCase& c : cases) {
    EXPECT_EQ(arrangeFlow(c.children, c.width, 10), c.expected) << c.name;
  }
}

TEST(TextMetrics, CountsGraphemesAndLines) {
  const FixedAdvanceTextMetrics metrics(0.5, 1.0);
  EXPECT_EQ(metrics.measure("abcd", 10), (Size{20, 10}));
  EXPECT_EQ(metrics.measure("ab\nabc", 10), (Size{15, 20}));
  EXPECT_EQ(metrics.measure("e\xCC\x81", 10), (Size{5, 10}));  // e and a combining acute
  EXPECT_EQ(metrics.measure("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", 10), (Size{5, 10}));  // joined emoji
  EXPECT_EQ(metrics.measure("", 10), (Size{0, 10}));
}

}  // namespace
}  // namespace VelunorPlatform::Views
