#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "VelunorPresentation/glyph_shape.hpp"

namespace VelunorPresentation {
namespace {

using VelunorPlatform::Views::PathElement;
using VelunorPlatform::Views::Point;
using VelunorPlatform::Views::Size;
using Op = PathElement::Op;

std::string number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f", value);
  std::string text = buffer;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text == "-0" ? "0" : text;
}

// One line per path in a compact form: M x,y  L x,y  Z  R x,y w×h r  E x,y w×h
// and A cx,cy r from>to flag (angles in degrees, the clockwise flag t or f).
std::string describe(const std::vector<PathElement>& path) {
  std::string out;
  for (const PathElement& e : path) {
    if (!out.empty()) out += ' ';
    const std::string at = number(e.point.x) + "," + number(e.point.y);
    switch (e.op) {
      case Op::move:
        out += "M" + at;
        break;
      case Op::line:
        out += "L" + at;
        break;
      case Op::close:
        out += "Z";
        break;
      case Op::roundedRect:
        out += "R" + at + " " + number(e.size.width) + "x" + number(e.size.height) + " " + number(e.radius);
        break;
      case Op::ellipse:
        out += "E" + at + " " + number(e.size.width) + "x" + number(e.size.height);
        break;
      case Op::arc:
        out += "A" + at + " " + number(e.radius) + " " + number(e.startAngle) + ">" + number(e.endAngle) + " " +
               (e.clockwise ? "t" : "f");
        break;
    }
  }
  return out;
}

std::string glyph(GlyphSymbol symbol, Point origin = {0, 0}, Size size = {24, 24}) {
  return describe(glyphPath(symbol, origin, size).path);
}

TEST(GlyphShape, EachGlyphDrawsItsCommandsInTheDesignSquare) {
  const std::vector<std::pair<GlyphSymbol, std::string>> cases = {
      {GlyphSymbol::wave, "M3,11 L3,13 M7,7.5 L7,16.5 M11,4.5 L11,19.5 M15,8.5 L15,15.5 M19,10.5 L19,13.5"},
      // The shackle runs over the top, through (12, 4).
      {GlyphSymbol::lock, "R5,10.5 14x10 2.2 M8.2,10.5 L8.2,7.8 A12,7.8 3.8 180>0 f L15.8,10.5"},
      {GlyphSymbol::check, "M5,12.5 L9.5,17 L19,7"},
      // The stand hangs below the capsule: decreasing angles from 180 pass 90, down.
      {GlyphSymbol::mic, "R9,2.5 6x11 3 M5.5,11 A12,11 6.5 180>0 t M12,17.5 L12,21"},
      {GlyphSymbol::micOff,
       "M9,5.5 A12,5.5 3 180>0 f L15,10.5 M9,9.5 L9,10.5 A11.999,10.563 3 -178.802>57.754 t "
       "M5.5,11 A12,10.956 6.5 179.612>55.302 t M18.5,11 L18.5,11 M12,17.5 L12,21 M4,3 L20,21"},
      {GlyphSymbol::key,
       "R2.5,6 19x12 2.4 M6,10 L6.01,10 M9.5,10 L9.51,10 M13,10 L13.01,10 M16.5,10 L16.51,10 M6,13.6 L18,13.6"},
      {GlyphSymbol::x, "M6,6 L18,18 M18,6 L6,18"},
      {GlyphSymbol::warn, "M12,4 L2.8,20 L21.2,20 Z M12,10 L12,14.4 M12,17.2 L12.01,17.2"},
      {GlyphSymbol::laptop, "R4,5 16x11 1.8 M2.5,19 L21.5,19"},
      // Spokes clockwise on screen from the right: k = 1 points down and right.
      {GlyphSymbol::gear,
       "E9,9 6x6 E5,5 14x14 M19,12 L21.5,12 M16.95,16.95 L18.718,18.718 M12,19 L12,21.5 M7.05,16.95 L5.282,18.718 "
       "M5,12 L2.5,12 M7.05,7.05 L5.282,5.282 M12,5 L12,2.5 M16.95,7.05 L18.718,5.282"},
      {GlyphSymbol::arrowUp, "M12,19 L12,5 M6,11 L12,5 L18,11"},
      {GlyphSymbol::arrowRight, "M5,12 L19,12 M13,6 L19,12 L13,18"},
      {GlyphSymbol::wifi,
       "M9.172,16.172 A12,19 4 225>315 f M6.343,13.343 A12,19 8 225>315 f M3.515,10.515 A12,19 12 225>315 f "
       "M12,19 L12.01,19"},
      {GlyphSymbol::battery, "R2.5,7.5 17x9 2.5 M21.5,10.5 L21.5,13.5"},
  };
  ASSERT_EQ(cases.size(), std::size(allGlyphSymbols));
  for (const auto& [symbol, expected] : cases) EXPECT_EQ(glyph(symbol), expected) << static_cast<int>(symbol);
}

TEST(GlyphShape, TheArcsPassWhereTheGlyphsNeedThem) {
  // The point of an arc halfway through its turn, in its own direction.
  const auto middle = [](const PathElement& arc) {
    double turn = arc.clockwise ? arc.startAngle - arc.endAngle : arc.endAngle - arc.startAngle;
    turn -= 360 * std::floor(turn / 360);
    const double angle = (arc.startAngle + (arc.clockwise ? -turn : turn) / 2) * M_PI / 180;
    return Point{arc.point.x + arc.radius * std::cos(angle), arc.point.y + arc.radius * std::sin(angle)};
  };
  const auto arcs = [](GlyphSymbol symbol) {
    std::vector<PathElement> found;
    for (const PathElement& e : glyphPath(symbol, {0, 0}, {24, 24}).path) {
      if (e.op == Op::arc) found.push_back(e);
    }
    return found;
  };
  const std::vector<std::pair<PathElement, Point>> cases = {
      {arcs(GlyphSymbol::lock).at(0), {12, 4}},
      {arcs(GlyphSymbol::mic).at(0), {12, 17.5}},
      {arcs(GlyphSymbol::micOff).at(0), {12, 2.5}},
  };
  for (const auto& [arc, through] : cases) {
    const Point at = middle(arc);
    EXPECT_NEAR(at.x, through.x, 1e-9);
    EXPECT_NEAR(at.y, through.y, 1e-9);
  }
}

TEST(GlyphShape, TheRectangleScalesByItsShorterSideWithTheOriginInGlyphUnits) {
  const std::string check = "M5,12.5 L9.5,17 L19,7";
  const std::vector<std::tuple<Point, Size, std::string>> cases = {
      {{0, 0}, {24, 24}, check},
      {{0, 0}, {48, 48}, "M10,25 L19,34 L38,14"},
      {{0, 0}, {48, 24}, check},  // the right half stays empty
      {{2, 3}, {24, 24}, "M7,15.5 L11.5,20 L21,10"},
      {{2, 3}, {48, 48}, "M14,31 L23,40 L42,20"},  // the shift doubles with the scale
  };
  for (const auto& [origin, size, expected] : cases) {
    EXPECT_EQ(glyph(GlyphSymbol::check, origin, size), expected) << size.width << "x" << size.height;
  }
  EXPECT_EQ(glyph(GlyphSymbol::mic, {0, 0}, {48, 48}), "R18,5 12x22 6 M11,22 A24,22 13 180>0 t M24,35 L24,42");
}

TEST(GlyphShape, AnArcFromNowhereOrToItsOwnPointAddsNothing) {
  std::vector<PathElement> empty;
  addSVGArc(empty, {10, 10}, 5, true);
  EXPECT_TRUE(empty.empty());

  std::vector<PathElement> path = {{Op::move, {4, 4}, {}, 0, 0, 0, false}};
  addSVGArc(path, {4, 4}, 5, true);
  EXPECT_EQ(path.size(), 1u);
}

TEST(GlyphShape, AShortRadiusIsKeptAndTheCentreFallsOnTheChord) {
  std::vector<PathElement> path = {{Op::move, {0, 0}, {}, 0, 0, 0, false}};
  addSVGArc(path, {10, 0}, 2, true);
  ASSERT_EQ(path.size(), 2u);
  EXPECT_EQ(describe({path[1]}), "A5,0 2 180>0 f");  // radius 2, never enlarged to 5
}

TEST(GlyphShape, StrokeWidthsFollowTheBoxSize) {
  const std::vector<std::tuple<double, double, double>> cases = {
      {12, 1.6, 0.8000000000000002}, {16, 1.6, 1.0666666666666667}, {20, 1.6, 1.3333333333333333}, {18, 1.6, 1.2}};
  for (const auto& [side, stroke, width] : cases) EXPECT_DOUBLE_EQ(glyphStrokeWidth(side, stroke), width) << side;
}

}  // namespace
}  // namespace VelunorPresentation
