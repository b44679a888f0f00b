#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VelunorDesignTokens/velunor_tokens.hpp"

namespace VelunorDesignTokens {
namespace {

namespace T = VelunorTokens;
using VelunorPlatform::Views::EdgeInsets;

struct NumberCase {
  std::string name;
  double token;
  double value;
};

TEST(MetricTokens, EveryNumberHasItsValue) {
  const std::vector<NumberCase> cases = {
      {"Spacing::minus3", T::Spacing::minus3, -3},
      {"Spacing::pt0", T::Spacing::pt0, 0},
      {"Spacing::pt1", T::Spacing::pt1, 1},
      {"Spacing::pt2", T::Spacing::pt2, 2},
      {"Spacing::pt2Point5", T::Spacing::pt2Point5, 2.5},
      {"Spacing::pt3", T::Spacing::pt3, 3},
      {"Spacing::pt4", T::Spacing::pt4, 4},
      {"Spacing::pt5", T::Spacing::pt5, 5},
      {"Spacing::pt6", T::Spacing::pt6, 6},
      {"Spacing::pt7", T::Spacing::pt7, 7},
      {"Spacing::pt8", T::Spacing::pt8, 8},
      {"Spacing::pt9", T::Spacing::pt9, 9},
      {"Spacing::pt10", T::Spacing::pt10, 10},
      {"Spacing::pt11", T::Spacing::pt11, 11},
      {"Spacing::pt12", T::Spacing::pt12, 12},
      {"Spacing::pt14", T::Spacing::pt14, 14},
      {"Spacing::pt16", T::Spacing::pt16, 16},
      {"Spacing::pt18", T::Spacing::pt18, 18},
      {"Spacing::pt20", T::Spacing::pt20, 20},
      {"Spacing::pt22", T::Spacing::pt22, 22},
      {"Spacing::pt24", T::Spacing::pt24, 24},
      {"Spacing::pt28", T::Spacing::pt28, 28},
      {"Spacing::pt30", T::Spacing::pt30, 30},
      {"Metrics::pt0Point5", T::Metrics::pt0Point5, 0.5},
      {"Metrics::pt1", T::Metrics::pt1, 1},
      {"Metrics::pt1Point2", T::Metrics::pt1Point2, 1.2},
      {"Metrics::pt1Point4", T::Metrics::pt1Point4, 1.4},
      {"Metrics::pt1Point5", T::Metrics::pt1Point5, 1.5},
      {"Metrics::pt1Point6", T::Metrics::pt1Point6, 1.6},
      {"Metrics::pt3", T::Metrics::pt3, 3},
      {"Metrics::pt3Point8", T::Metrics::pt3Point8, 3.8},
      {"Metrics::pt6Point5", T::Metrics::pt6Point5, 6.5},
      {"Metrics::pt7", T::Metrics::pt7, 7},
      {"Metrics::pt13", T::Metrics::pt13, 13},
      {"Metrics::pt14", T::Metrics::pt14, 14},
      {"Metrics::pt16", T::Metrics::pt16, 16},
      {"Metrics::pt18", T::Metrics::pt18, 18},
      {"Metrics::pt26", T::Metrics::pt26, 26},
      {"Metrics::statusSymbolSize", T::Metrics::statusSymbolSize, 15},
      {"Metrics::editorFontSize", T::Metrics::editorFontSize, 13.5},
      {"Metrics::editorLineSpacing", T::Metrics::editorLineSpacing, 4},
      {"Metrics::trackingMinusHalf", T::Metrics::trackingMinusHalf, -0.5},
      {"Radii::pt2", T::Radii::pt2, 2},
      {"Radii::pt3Point5", T::Radii::pt3Point5, 3.5},
      {"Radii::pt4", T::Radii::pt4, 4},
      {"Radii::pt5", T::Radii::pt5, 5},
      {"Radii::pt6", T::Radii::pt6, 6},
      {"Radii::pt7", T::Radii::pt7, 7},
      {"Radii::pt8", T::Radii::pt8, 8},
      {"Radii::pt9", T::Radii::pt9, 9},
      {"Radii::pt10", T::Radii::pt10, 10},
      {"Radii::pt12", T::Radii::pt12, 12},
      {"Radii::pt14", T::Radii::pt14, 14},
      {"Radii::pt16", T::Radii::pt16, 16},
      {"Opacity::pt0Point12", T::Opacity::pt0Point12, 0.12},
      {"Opacity::pt0Point14", T::Opacity::pt0Point14, 0.14},
      {"Opacity::pt0Point22", T::Opacity::pt0Point22, 0.22},
      {"Opacity::pt0Point45", T::Opacity::pt0Point45, 0.45},
      {"Opacity::pt0Point7", T::Opacity::pt0Point7, 0.7},
      {"Opacity::pt1", T::Opacity::pt1, 1},
      {"Opacity::pt2", T::Opacity::pt2, 2},  // above the opaque factor
      {"Bar::borderWidth", T::Bar::borderWidth, 0.5},
      {"Bar::dormantHeight", T::Bar::dormantHeight, 44},
      {"Bar::leadSize", T::Bar::leadSize, 22},
      {"Bar::shadowOffset", T::Bar::shadowOffset, 10},
      {"Bar::shadowRadius", T::Bar::shadowRadius, 14},
      {"Bar::spacing", T::Bar::spacing, 12},
      {"Bar::symbolSize", T::Bar::symbolSize, 16},
      {"Bar::thinkDot", T::Bar::thinkDot, 5},
      {"Bar::waveHeight", T::Bar::waveHeight, 20},
      {"Setup::titleLineSpacing", T::Setup::titleLineSpacing, -3},  // negative: it tightens
      {"Setup::titleTracking", T::Setup::titleTracking, -0.6},
      {"Setup::headingTracking", T::Setup::headingTracking, -0.42},
      {"Setup::subtitleLineSpacing", T::Setup::subtitleLineSpacing, 2.5},
      {"Setup::bodyLineSpacing", T::Setup::bodyLineSpacing, 4.5},
  };
  EXPECT_EQ(cases.size(), 75u);
  for (const NumberCase& c : cases) EXPECT_EQ(c.token, c.value) << c.name;
}

TEST(MetricTokens, InsetsListTopLeadingBottomTrailing) {
  const std::vector<std::pair<EdgeInsets, EdgeInsets>> cases = {
      {T::Insets::points0And40And0And24, {0, 40, 0, 24}},  // no top or bottom, unequal sides
      {T::Insets::points1And1And2And1, {1, 1, 2, 1}},
      {T::Insets::points8And26And18And26, {8, 26, 18, 26}},
      {T::Insets::points9And13And9And13, {9, 13, 9, 13}},
      {T::Insets::points11And14And11And14, {11, 14, 11, 14}},
      {T::Insets::points22And26And12And26, {22, 26, 12, 26}},
      {T::Insets::points28And34And28And34, {28, 34, 28, 34}},
      {T::Insets::points34And40And30And40, {34, 40, 30, 40}},
      {T::Insets::points48And40And0And40, {48, 40, 0, 40}},  // no bottom
  };
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].first, cases[i].second) << i;
}

}  // namespace
}  // namespace VelunorDesignTokens
