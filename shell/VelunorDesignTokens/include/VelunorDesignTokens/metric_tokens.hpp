#pragma once

#include "VelunorPlatform/Views/Layout/geometry.hpp"

namespace VelunorDesignTokens::VelunorTokens {

// Lengths in points, named after their value (`Point` for the decimal
// point, `minus` for a sign) so that each group is a fixed scale.
namespace Spacing {
inline constexpr double minus3 = -3;
inline constexpr double pt0 = 0;
inline constexpr double pt1 = 1;
inline constexpr double pt2 = 2;
inline constexpr double pt2Point5 = 2.5;
inline constexpr double pt3 = 3;
inline constexpr double pt4 = 4;
inline constexpr double pt5 = 5;
inline constexpr double pt6 = 6;
inline constexpr double pt7 = 7;
inline constexpr double pt8 = 8;
inline constexpr double pt9 = 9;
inline constexpr double pt10 = 10;
inline constexpr double pt11 = 11;
inline constexpr double pt12 = 12;
inline constexpr double pt14 = 14;
inline constexpr double pt16 = 16;
inline constexpr double pt18 = 18;
inline constexpr double pt20 = 20;
inline constexpr double pt22 = 22;
inline constexpr double pt24 = 24;
inline constexpr double pt28 = 28;
inline constexpr double pt30 = 30;
}  // namespace Spacing

namespace Metrics {
inline constexpr double pt0Point5 = 0.5;
inline constexpr double pt1 = 1;
inline constexpr double pt1Point2 = 1.2;
inline constexpr double pt1Point4 = 1.4;
inline constexpr double pt1Point5 = 1.5;
inline constexpr double pt1Point6 = 1.6;
inline constexpr double pt3 = 3;
inline constexpr double pt3Point8 = 3.8;
inline constexpr double pt6Point5 = 6.5;
inline constexpr double pt7 = 7;
inline constexpr double pt13 = 13;
inline constexpr double pt14 = 14;
inline constexpr double pt16 = 16;
inline constexpr double pt18 = 18;
inline constexpr double pt26 = 26;
inline constexpr double statusSymbolSize = 15;
inline constexpr double editorFontSize = 13.5;
inline constexpr double editorLineSpacing = 4;
inline constexpr double trackingMinusHalf = -0.5;
}  // namespace Metrics

namespace Radii {
inline constexpr double pt2 = 2;
inline constexpr double pt3Point5 = 3.5;
inline constexpr double pt4 = 4;
inline constexpr double pt5 = 5;
inline constexpr double pt6 = 6;
inline constexpr double pt7 = 7;
inline constexpr double pt8 = 8;
inline constexpr double pt9 = 9;
inline constexpr double pt10 = 10;
inline constexpr double pt12 = 12;
inline constexpr double pt14 = 14;
inline constexpr double pt16 = 16;
}  // namespace Radii

// Factors; `pt2` doubles, above the opaque 1.
namespace Opacity {
inline constexpr double pt0Point12 = 0.12;
inline constexpr double pt0Point14 = 0.14;
inline constexpr double pt0Point22 = 0.22;
inline constexpr double pt0Point45 = 0.45;
inline constexpr double pt0Point7 = 0.7;
inline constexpr double pt1 = 1;
inline constexpr double pt2 = 2;
}  // namespace Opacity

// Top, leading, bottom, trailing, as the names list them.
namespace Insets {
using VelunorPlatform::Views::EdgeInsets;
inline constexpr EdgeInsets points0And40And0And24{0, 40, 0, 24};
inline constexpr EdgeInsets points1And1And2And1{1, 1, 2, 1};
inline constexpr EdgeInsets points8And26And18And26{8, 26, 18, 26};
inline constexpr EdgeInsets points9And13And9And13{9, 13, 9, 13};
inline constexpr EdgeInsets points11And14And11And14{11, 14, 11, 14};
inline constexpr EdgeInsets points22And26And12And26{22, 26, 12, 26};
inline constexpr EdgeInsets points28And34And28And34{28, 34, 28, 34};
inline constexpr EdgeInsets points34And40And30And40{34, 40, 30, 40};
inline constexpr EdgeInsets points48And40And0And40{48, 40, 0, 40};
}  // namespace Insets

namespace Bar {
inline constexpr double borderWidth = 0.5;
inline constexpr double dormantHeight = 44;
inline constexpr double leadSize = 22;
inline constexpr double shadowOffset = 10;
inline constexpr double shadowRadius = 14;
inline constexpr double spacing = 12;
inline constexpr double symbolSize = 16;
inline constexpr double thinkDot = 5;
inline constexpr double waveHeight = 20;
}  // namespace Bar

namespace Setup {
inline constexpr double titleLineSpacing = -3;  // tightens the lines of page titles
inline constexpr double titleTracking = -0.6;
inline constexpr double headingTracking = -0.42;
inline constexpr double subtitleLineSpacing = 2.5;
inline constexpr double bodyLineSpacing = 4.5;
}  // namespace Setup

}  // namespace VelunorDesignTokens::VelunorTokens
