#include "shape_markup.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "VelunorPlatform/Views/Render/html_renderer.hpp"
#include "css_values.hpp"

namespace VelunorPlatform::Views {
namespace {

std::string paintCss(const ShapePaint& paint) {
  if (const auto* gradient = std::get_if<LinearGradient>(&paint.paint)) return cssGradient(*gradient);
  return cssForeground(std::get<Foreground>(paint.paint));
}

// A rounded rectangle with four radii, which SVG's rectangle cannot draw:
// a box with those corners, its border the stroke. Borders draw inside the
// box; a centred stroke moves the box out by half the width.
std::string unevenRectangle(const Node& node) {
  const auto& r = *node.shape.radii;
  const StrokeStyle& stroke = node.paint.stroke;
  const bool fill = node.paint.mode == ShapePaint::Mode::fill;
  const double grow = node.paint.mode == ShapePaint::Mode::stroke ? stroke.width / 2 : 0;
  std::string css = "position:absolute;inset:0;box-sizing:border-box;" +
                    fmt::format("border-radius:{}px {}px {}px {}px;", number(r[0] + grow), number(r[1] + grow),
                                number(r[2] + grow), number(r[3] + grow));
  if (fill) {
    css += "background:" + paintCss(node.paint) + ";";
  } else {
    std::string colour;
    if (const auto* gradient = std::get_if<LinearGradient>(&node.paint.paint)) {
      colour = gradient->stops.empty() ? "transparent" : cssColor(gradient->stops.front().color);
    } else {
      colour = cssForeground(std::get<Foreground>(node.paint.paint));
    }
    css += fmt::format("border:{}px {} {};", number(stroke.width), stroke.dash.empty() ? "solid" : "dashed", colour);
    if (grow > 0) css += "margin:-" + number(grow) + "px;";
  }
  return "<div style=\"" + escapeXml(css) + "\"></div>";
}

std::string rectBox(double inset) {
  return fmt::format(" x=\"{0}\" y=\"{0}\" style=\"width:calc(100% - {1}px);height:calc(100% - {1}px)\"", number(inset),
                     number(2 * inset));
}

std::string pathData(const std::vector<PathElement>& path) {
  std::string d;
  for (const PathElement& e : path) {
    switch (e.op) {
      case PathElement::Op::move:
        d += "M" + number(e.point.x) + " " + number(e.point.y) + " ";
        break;
      case PathElement::Op::line:
        d += "L" + number(e.point.x) + " " + number(e.point.y) + " ";
        break;
      case PathElement::Op::close:
        d += "Z ";
        break;
      case PathElement::Op::arc: {
        const auto at = [&](double degrees) {
          const double radians = degrees * std::numbers::pi / 180;
          return Point{e.point.x + e.radius * std::cos(radians), e.point.y + e.radius * std::sin(radians)};
        };
        const Point from = at(e.startAngle);
        const Point to = at(e.endAngle);
        // The turn the arc makes in its own direction decides the large-arc flag.
        const double turn = e.clockwise ? e.startAngle - e.endAngle : e.endAngle - e.startAngle;
        const double sweep = turn - 360.0 * std::floor(turn / 360.0);
        d += fmt::format("L{} {} A{} {} 0 {} {} {} {} ", number(from.x), number(from.y), number(e.radius),
                         number(e.radius), sweep > 180 ? 1 : 0, e.clockwise ? 0 : 1, number(to.x), number(to.y));
        break;
      }
      case PathElement::Op::roundedRect: {
        const double r = std::min(e.radius, std::min(e.size.width, e.size.height) / 2);
        const double x = e.point.x, y = e.point.y, w = e.size.width, h = e.size.height;
        d += fmt::format(
            "M{} {} H{} A{} {} 0 0 1 {} {} V{} A{} {} 0 0 1 {} {} H{} A{} {} 0 0 1 {} {} V{} A{} {} 0 0 1 {} {} Z ",
            number(x + r), number(y), number(x + w - r), number(r), number(r), number(x + w), number(y + r),
            number(y + h - r), number(r), number(r), number(x + w - r), number(y + h), number(x + r), number(r),
            number(r), number(x), number(y + h - r), number(y + r), number(r), number(r), number(x + r), number(y));
        break;
      }
      case PathElement::Op::ellipse: {
        const double rx = e.size.width / 2, ry = e.size.height / 2;
        const double cx = e.point.x + rx, cy = e.point.y + ry;
        d += fmt::format("M{} {} A{} {} 0 1 0 {} {} A{} {} 0 1 0 {} {} Z ", number(cx - rx), number(cy), number(rx),
                         number(ry), number(cx + rx), number(cy), number(rx), number(ry), number(cx - rx), number(cy));
        break;
      }
    }
  }
  return d;
}

}  // namespace

std::string shapeMarkup(const Node& node, int& gradients) {
  const Shape& s = node.shape;
  if (s.kind == Shape::Kind::roundedRectangle && s.radii) return unevenRectangle(node);
  std::string paint;
  std::string defs;
  if (const auto* gradient = std::get_if<LinearGradient>(&node.paint.paint)) {
    const std::string id = "g" + std::to_string(++gradients);
    defs = "<defs><linearGradient id=\"" + id + "\" x1=\"" + number(gradient->start.x) + "\" y1=\"" +
           number(gradient->start.y) + "\" x2=\"" + number(gradient->end.x) + "\" y2=\"" + number(gradient->end.y) +
           "\">";
    for (const GradientStop& stop : gradient->stops) {
      defs += "<stop offset=\"" + number(stop.location) + "\" stop-color=\"" + cssColor(stop.color) + "\"/>";
    }
    defs += "</linearGradient></defs>";
    paint = "url(#" + id + ")";
  } else {
    paint = cssForeground(std::get<Foreground>(node.paint.paint));
  }
  const bool fill = node.paint.mode == ShapePaint::Mode::fill;
  const StrokeStyle& stroke = node.paint.stroke;
  std::string attributes = fill ? " fill=\"" + paint + "\"" : " fill=\"none\" stroke=\"" + paint + "\"";
  if (!fill) {
    static constexpr const char* caps[] = {"butt", "round", "square"};
    static constexpr const char* joins[] = {"miter", "round", "bevel"};
    attributes += " stroke-width=\"" + number(stroke.width) + "\" stroke-linecap=\"" +
                  caps[static_cast<int>(stroke.cap)] + "\" stroke-linejoin=\"" + joins[static_cast<int>(stroke.join)] +
                  "\" stroke-miterlimit=\"" + number(stroke.miterLimit) + "\"";
    if (!stroke.dash.empty()) {
      std::string dash;
      for (double d : stroke.dash) dash += (dash.empty() ? "" : " ") + number(d);
      attributes += " stroke-dasharray=\"" + dash + "\"";
    }
  }
  // Inside strokes stay within the shape: the outline moves in by half the width.
  const double inset = node.paint.mode == ShapePaint::Mode::strokeInside ? stroke.width / 2 : 0;
  // Out of the flow: an SVG sized by percentages would otherwise ask for a
  // default size of its own.
  std::string out =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100%\" height=\"100%\" style=\"overflow:visible;position:absolute;inset:0\"";
  if (s.kind == Shape::Kind::path) {
    out += " viewBox=\"0 0 " + number(std::max(s.pathSize.width, 1.0)) + " " +
           number(std::max(s.pathSize.height, 1.0)) + "\"";
  }
  out += ">" + defs;
  switch (s.kind) {
    case Shape::Kind::rectangle:
      out += "<rect" + rectBox(inset) + attributes + "/>";
      break;
    case Shape::Kind::roundedRectangle:
      out += "<rect" + rectBox(inset) + " rx=\"" + number(s.radii ? (*s.radii)[0] : s.cornerRadius) + "\"" +
             attributes + "/>";
      break;
    case Shape::Kind::capsule:
      out += "<rect" + rectBox(inset) + " rx=\"9999\"" + attributes + "/>";
      break;
    case Shape::Kind::circle:
    case Shape::Kind::ellipse:
      out += fmt::format("<ellipse cx=\"50%\" cy=\"50%\" style=\"rx:calc(50% - {0}px);ry:calc(50% - {0}px)\"",
                         number(inset)) +
             attributes + "/>";
      break;
    case Shape::Kind::path:
      out += "<path d=\"" + pathData(s.path) + "\"" + attributes + "/>";
      break;
  }
  out += "</svg>";
  return out;
}

}  // namespace VelunorPlatform::Views
