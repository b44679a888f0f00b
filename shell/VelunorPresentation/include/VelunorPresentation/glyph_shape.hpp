#pragma once

#include <vector>

#include "VelunorPlatform/Views/Nodes/node.hpp"

namespace VelunorPresentation {

// The line glyphs the shell draws itself, in a 24-unit square with y down.
enum class GlyphSymbol {
  wave,
  lock,
  check,
  mic,
  micOff,
  key,
  x,
  warn,
  laptop,
  gear,
  arrowUp,
  arrowRight,
  wifi,
  battery
};

inline constexpr GlyphSymbol allGlyphSymbols[] = {
    GlyphSymbol::wave,    GlyphSymbol::lock,       GlyphSymbol::check, GlyphSymbol::mic,    GlyphSymbol::micOff,
    GlyphSymbol::key,     GlyphSymbol::x,          GlyphSymbol::warn,  GlyphSymbol::laptop, GlyphSymbol::gear,
    GlyphSymbol::arrowUp, GlyphSymbol::arrowRight, GlyphSymbol::wifi,  GlyphSymbol::battery};

// Appends a circular arc from the path's current point to `to`, the way a
// path description's arc with the large-arc flag off does: `sweep` runs
// through increasing angles. A radius too short for the chord is kept (the
// arc then falls short of `to`). Without a current point, or with `to` on
// it, nothing is added.
void addSVGArc(std::vector<VelunorPlatform::Views::PathElement>& path, VelunorPlatform::Views::Point to, double radius,
               bool sweep);

// The glyph's path in the rectangle: scaled by the shorter side / 24 into
// the square at its top-left corner, the origin added in glyph units before
// the scale.
VelunorPlatform::Views::Shape glyphPath(GlyphSymbol symbol, VelunorPlatform::Views::Point origin,
                                        VelunorPlatform::Views::Size size);

// The stroke width of a glyph drawn in a box of `side` points, with a line
// width of `stroke` glyph units.
constexpr double glyphStrokeWidth(double side, double stroke = 1.6) { return side * stroke / 24; }

// The glyph stroked with round caps and joins in a `side` square, hidden from
// assistive technology.
VelunorPlatform::Views::Node glyphNode(GlyphSymbol symbol, double side, double lineWidth,
                                       VelunorPlatform::Views::Foreground colour);

// A glyph framed on a rounded square, in the brand look or the neutral one.
struct GlyphTile {
  struct Size {
    double side = 0;
    double radius = 0;
    double glyph = 0;
    double stroke = 0;  // in glyph units
  };
  GlyphSymbol symbol;
  bool velunor = true;
  Size size;

  VelunorPlatform::Views::Node body() const;
};

}  // namespace VelunorPresentation
