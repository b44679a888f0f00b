#pragma once

#include <functional>
#include <limits>
#include <utility>

#include "VelunorPlatform/Views/Nodes/node.hpp"

// Small drawing helpers the kit's views share.
namespace VelunorPresentation::Drawing {

namespace Views = VelunorPlatform::Views;

inline constexpr double infinity = std::numeric_limits<double>::infinity();

inline Views::Node filled(Views::Shape shape, Views::Foreground colour) {
  return Views::shape(std::move(shape), Views::ShapePaint{Views::ShapePaint::Mode::fill, colour, {}});
}

// A border drawn inside the shape's edge.
inline Views::Node bordered(Views::Shape shape, Views::Foreground colour, double width) {
  Views::ShapePaint paint{Views::ShapePaint::Mode::strokeInside, colour, {}};
  paint.stroke.width = width;
  return Views::shape(std::move(shape), paint);
}

inline Views::Shape rectangle() { return Views::Shape{}; }

inline Views::Modifiers::Frame maxWidth(Views::Alignment alignment = Views::Alignment::center) {
  Views::Modifiers::Frame frame;
  frame.maxWidth = infinity;
  frame.alignment = alignment;
  return frame;
}

// A frame that takes all the room it is offered, placing its content by
// `alignment`.
inline Views::Modifiers::Frame filling(Views::Alignment alignment = Views::Alignment::center) {
  Views::Modifiers::Frame fill = maxWidth(alignment);
  fill.maxHeight = infinity;
  return fill;
}

// A node of its own around another, so that modifiers apply after the
// inner node's.
inline Views::Node wrap(Views::Node inner) { return Views::zstack({std::move(inner)}); }

// A button style that draws its face with `body` (label, pressed, enabled).
inline Views::CustomButtonStyle customStyle(std::function<Views::Node(const Views::Node&, bool, bool)> body) {
  return Views::CustomButtonStyle{std::move(body)};
}

// Opacity of a pressable face: pressed, then enabled.
constexpr double pressOpacity(bool pressed, bool enabled) { return pressed ? 0.7 : enabled ? 1 : 0.45; }

}  // namespace VelunorPresentation::Drawing
