#pragma once

#include "VelunorPlatform/Views/Nodes/style.hpp"

namespace VelunorDesignTokens {

// One colour as sRGB channels from 0 to 1.
struct RGBChannels {
  double red = 0;
  double green = 0;
  double blue = 0;
  friend constexpr bool operator==(const RGBChannels&, const RGBChannels&) = default;
};

// One design colour for the light and the dark appearance.
struct AppearanceChannels {
  RGBChannels light;
  RGBChannels dark;
  friend constexpr bool operator==(const AppearanceChannels&, const AppearanceChannels&) = default;
};

// The colours the platform supplies; the page renderer resolves them for the
// light scheme.
enum class NativeColour { clear, textColor };

namespace Palette {
// An sRGB colour from 0-255 channels, with an opacity.
constexpr VelunorPlatform::Views::Color rgb(int red, int green, int blue, double opacity = 1) {
  return {red / 255.0, green / 255.0, blue / 255.0, opacity};
}
}  // namespace Palette

namespace VelunorTokens {

// Design colours are fixed sRGB values, the same in both appearances; the
// palette is small, so many tokens share a value under their own names.
namespace Brand {
inline constexpr auto drape = Palette::rgb(30, 77, 66);
inline constexpr auto drapeDeep = Palette::rgb(23, 61, 52);
inline constexpr auto drapeTint = Palette::rgb(220, 232, 227);
inline constexpr auto ink = Palette::rgb(23, 32, 29);
inline constexpr auto inputEdge = Palette::rgb(118, 132, 127);
inline constexpr auto onDrape = Palette::rgb(234, 241, 238);
inline constexpr auto onDrapeMute = Palette::rgb(159, 183, 175);
inline constexpr auto paper = Palette::rgb(251, 252, 251);
inline constexpr auto rec = Palette::rgb(211, 38, 62);
inline constexpr auto rule = Palette::rgb(225, 231, 228);
inline constexpr auto slate = Palette::rgb(90, 104, 99);
inline constexpr auto steel = Palette::rgb(238, 242, 240);
}  // namespace Brand

namespace Colours {
inline constexpr auto blackOpacity0Point18 = Palette::rgb(23, 32, 29, 0.18);
inline constexpr auto blackOpacity0Point2 = Palette::rgb(23, 32, 29, 0.2);
inline constexpr auto blackOpacity0Point28 = Palette::rgb(23, 32, 29, 0.28);
inline constexpr auto blackOpacity0Point3 = Palette::rgb(23, 32, 29, 0.3);
inline constexpr VelunorPlatform::Views::Color clear{0, 0, 0, 0};
inline constexpr auto documentContent = Palette::rgb(251, 252, 251);
inline constexpr auto primary = Palette::rgb(23, 32, 29);
inline constexpr auto quaternaryFill = Palette::rgb(225, 231, 228);
inline constexpr auto red = Palette::rgb(23, 32, 29);
inline constexpr auto rgb1C202A = Palette::rgb(23, 61, 52);
inline constexpr auto rgb262B37 = Palette::rgb(30, 77, 66);
inline constexpr auto rgb3C4457 = Palette::rgb(90, 104, 99);
inline constexpr auto secondary = Palette::rgb(90, 104, 99);
inline constexpr auto white = Palette::rgb(251, 252, 251);
inline constexpr auto whiteOpacity0Point14 = Palette::rgb(234, 241, 238, 0.14);
}  // namespace Colours

namespace Bar {
inline constexpr auto border = Palette::rgb(234, 241, 238, 0.14);
inline constexpr auto chipBorder = Palette::rgb(234, 241, 238, 0.18);
inline constexpr auto chipText = Palette::rgb(234, 241, 238);
inline constexpr auto confirmed = Palette::rgb(234, 241, 238);
inline constexpr auto fill = Palette::rgb(23, 61, 52, 0.88);
inline constexpr auto hint = Palette::rgb(159, 183, 175);
inline constexpr auto lead = Palette::rgb(159, 183, 175);
inline constexpr auto lost = Palette::rgb(234, 241, 238);
inline constexpr auto miniFill = Palette::rgb(234, 241, 238, 0.1);
inline constexpr auto miniText = Palette::rgb(234, 241, 238);
inline constexpr auto say = Palette::rgb(234, 241, 238);
inline constexpr auto shadow = Palette::rgb(23, 32, 29, 0.55);
inline constexpr auto tally = Palette::rgb(211, 38, 62);
}  // namespace Bar

namespace Banner {
inline constexpr auto fill = Palette::rgb(220, 232, 227);
inline constexpr auto ink = Palette::rgb(23, 32, 29);
inline constexpr auto line = Palette::rgb(225, 231, 228);
}  // namespace Banner

namespace Setup {
inline constexpr auto badFill = Palette::rgb(220, 232, 227);
inline constexpr auto badLine = Palette::rgb(225, 231, 228);
inline constexpr auto barFill = Palette::rgb(23, 61, 52, 0.95);
inline constexpr auto barQuiet = Palette::rgb(159, 183, 175);
inline constexpr auto barStrong = Palette::rgb(234, 241, 238);
inline constexpr auto brandAccent = Palette::rgb(30, 77, 66);
inline constexpr auto brandFill = Palette::rgb(220, 232, 227);
inline constexpr auto brandLine = Palette::rgb(30, 77, 66);
inline constexpr auto brick = Palette::rgb(23, 32, 29);
inline constexpr auto cardFill = Palette::rgb(255, 255, 255);
inline constexpr auto cardLine = Palette::rgb(230, 232, 227);
inline constexpr auto chipLine = Palette::rgb(225, 231, 228);
inline constexpr auto dashLine = Palette::rgb(205, 211, 206);
inline constexpr auto dotOff = Palette::rgb(225, 231, 228);
inline constexpr auto footRule = Palette::rgb(236, 237, 233);
inline constexpr auto ink = Palette::rgb(23, 32, 29);
inline constexpr auto keyFace = Palette::rgb(244, 245, 242);
inline constexpr auto keyFill = Palette::rgb(251, 252, 251);
inline constexpr auto keyLine = Palette::rgb(217, 220, 214);
inline constexpr auto line = Palette::rgb(225, 231, 228);
inline constexpr auto menuBarItem = Palette::rgb(234, 241, 238);
inline constexpr auto ok = Palette::rgb(30, 77, 66);
inline constexpr auto okFill = Palette::rgb(220, 232, 227);
inline constexpr auto okLine = Palette::rgb(30, 77, 66);
inline constexpr auto stepOff = Palette::rgb(225, 231, 228);
inline constexpr auto surface = Palette::rgb(251, 252, 251);
inline constexpr auto toggleOff = Palette::rgb(225, 231, 228);
inline constexpr auto tryFill = Palette::rgb(238, 245, 241);
inline constexpr auto waveIdle = Palette::rgb(90, 104, 99);
}  // namespace Setup

namespace Status {
inline constexpr AppearanceChannels tally{{211 / 255.0, 38 / 255.0, 62 / 255.0}, {211 / 255.0, 38 / 255.0, 62 / 255.0}};
}  // namespace Status

// The only colours that follow the appearance.
namespace Native {
inline constexpr NativeColour clear = NativeColour::clear;
inline constexpr NativeColour editorText = NativeColour::textColor;
}  // namespace Native

namespace Hierarchy {
inline constexpr auto primary = VelunorPlatform::Views::HierarchicalLevel::primary;
inline constexpr auto secondary = VelunorPlatform::Views::HierarchicalLevel::secondary;
inline constexpr auto tertiary = VelunorPlatform::Views::HierarchicalLevel::tertiary;
}  // namespace Hierarchy

}  // namespace VelunorTokens

// A native colour as the light scheme shows it.
constexpr VelunorPlatform::Views::Color resolveLight(NativeColour colour) {
  return colour == NativeColour::clear ? VelunorPlatform::Views::Color{0, 0, 0, 0}
                                       : VelunorPlatform::Views::Color{0, 0, 0, 0.85};
}

}  // namespace VelunorDesignTokens
