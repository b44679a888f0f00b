#pragma once

#include <cairo.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Views/Nodes/style.hpp"

namespace VelunorPlatform::Views::Gtk {

// What a drawing area paints, copied out of the element so that it stays
// valid after the next render replaces the elements.
struct Paint {
  enum class Kind { shape, fill, gradient, divider, modalDim, modalCard, segments, symbol } kind = Kind::fill;
  Shape shape;
  ShapePaint paint;
  Color color;              // fill; a shape's resolved foreground
  LinearGradient gradient;  // gradient
  // A segmented picker: its outline, and the selected segment's box in the
  // drawing area's own points.
  std::optional<std::array<double, 4>> selected;
  // A named symbol: its SVG document, drawn in `color`.
  std::string svg;
};

// Whether two paints draw the same.
bool samePaint(const Paint& a, const Paint& b);

// The light scheme's colour of a foreground.
Color resolve(const Foreground& foreground);

// Paints into a box of `width` by `height` at the context's origin, as the
// page renderer draws the same element.
void paint(cairo_t* cairo, const Paint& paint, double width, double height);

}  // namespace VelunorPlatform::Views::Gtk
