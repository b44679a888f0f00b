#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VelunorPlatform/Views/Layout/geometry.hpp"

namespace VelunorPlatform::Views {

struct Color {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
  friend bool operator==(const Color&, const Color&) = default;
};

// The foreground levels that adapt to the scheme: the renderer resolves them
// for the light scheme to fixed greys.
enum class HierarchicalLevel { primary, secondary, tertiary, quaternary };
using Foreground = std::variant<Color, HierarchicalLevel>;

enum class FontWeight { regular, medium, semibold, bold, light };

// The weight as the usual number scale of faces: 300 light to 700 bold.
constexpr int weightNumber(FontWeight weight) {
  switch (weight) {
    case FontWeight::light:
      return 300;
    case FontWeight::regular:
      return 400;
    case FontWeight::medium:
      return 500;
    case FontWeight::semibold:
      return 600;
    case FontWeight::bold:
      return 700;
  }
  return 400;
}

struct Font {
  double size = 13;
  FontWeight weight = FontWeight::regular;
  bool monospaced = false;
  std::string family;  // a registered font's name; empty for the system font
  friend bool operator==(const Font&, const Font&) = default;
};

enum class Alignment {
  center,
  leading,
  trailing,
  top,
  bottom,
  topLeading,
  topTrailing,
  bottomLeading,
  bottomTrailing,
  firstTextBaseline
};

enum class CornerStyle { circular, continuous };
enum class LineCap { butt, round, square };
enum class LineJoin { miter, round, bevel };

struct StrokeStyle {
  double width = 1;
  LineCap cap = LineCap::butt;
  LineJoin join = LineJoin::miter;
  double miterLimit = 10;
  std::vector<double> dash;
  friend bool operator==(const StrokeStyle&, const StrokeStyle&) = default;
};

// One step of a path, in the shape's own coordinates.
struct PathElement {
  enum class Op { move, line, close, arc, roundedRect, ellipse } op = Op::move;
  Point point;            // move and line: the point; arc: the centre; rects: origin
  Size size;              // roundedRect and ellipse
  double radius = 0;      // arc radius, roundedRect corner
  double startAngle = 0;  // arc, in degrees
  double endAngle = 0;
  bool clockwise = false;
  friend bool operator==(const PathElement&, const PathElement&) = default;
};

struct Shape {
  enum class Kind { rectangle, roundedRectangle, capsule, circle, ellipse, path } kind = Kind::rectangle;
  double cornerRadius = 0;
  CornerStyle cornerStyle = CornerStyle::circular;
  std::optional<std::array<double, 4>> radii;  // top-leading, top-trailing, bottom-trailing, bottom-leading
  std::vector<PathElement> path;
  Size pathSize;  // the box the path is drawn in
  friend bool operator==(const Shape&, const Shape&) = default;
};

struct GradientStop {
  Color color;
  double location = 0;
  friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

struct LinearGradient {
  std::vector<GradientStop> stops;
  Point start{0.5, 0};  // unit points of the box
  Point end{0.5, 1};
  friend bool operator==(const LinearGradient&, const LinearGradient&) = default;
};

// How a shape is painted.
struct ShapePaint {
  enum class Mode { fill, stroke, strokeInside } mode = Mode::fill;
  std::variant<Foreground, LinearGradient> paint = Foreground{HierarchicalLevel::primary};
  StrokeStyle stroke;
};

enum class ColorScheme { light, dark };
enum class ControlSize { small, regular };
enum class Truncation { head, tail };
enum class TextAlignment { leading, center, trailing };

}  // namespace VelunorPlatform::Views
