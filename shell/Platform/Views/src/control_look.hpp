#pragma once

namespace VelunorPlatform::Views::ControlLook {

// The stand-in look of controls: the layout sizes them by these and the
// page renderer draws them so.
inline constexpr double defaultSpacing = 8;
inline constexpr double controlGap = 6;
inline constexpr double switchWidth = 26, switchHeight = 15, checkboxSide = 14;
inline constexpr double shapeIdeal = 10;
// A segmented picker's room either side of an option, a pop-up's, and what
// both add to an option's height.
inline constexpr double segmentInset = 8, popUpInset = 12, optionRise = 4;
// The card around a presented sheet's or dialog's content.
inline constexpr double modalInset = 16;

}  // namespace VelunorPlatform::Views::ControlLook
