#include "paint.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string_view>

#include "VelunorPlatform/Linux/common/Images/svg_pixbuf.hpp"

namespace VelunorPlatform::Views::Gtk {
namespace {

void source(cairo_t* cairo, const Color& c) { cairo_set_source_rgba(cairo, c.red, c.green, c.blue, c.alpha); }

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// A symbol's SVG drawn at the box's size in the paint's colour: the
// document draws in the current text colour and fills the box it is put in.
void symbol(cairo_t* cairo, const Paint& p, double width, double height) {
  const int side = static_cast<int>(std::lround(std::min(width, height)));
  if (side <= 0 || p.svg.empty()) return;
  std::string svg = p.svg;
  const std::string pixels = std::to_string(side);
  replaceAll(svg, R"(width="100%")", "width=\"" + pixels + "\"");
  replaceAll(svg, R"(height="100%")", "height=\"" + pixels + "\"");
  char colour[16];
  const auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  std::snprintf(colour, sizeof colour, "#%02x%02x%02x", byte(p.color.red), byte(p.color.green), byte(p.color.blue));
  replaceAll(svg, "currentColor", colour);
  if (GdkPixbuf* pixbuf = VelunorPlatform::Linux::svgPixbuf(svg, side)) {
    cairo_save(cairo);
    gdk_cairo_set_source_pixbuf(cairo, pixbuf, (width - side) / 2, (height - side) / 2);
    cairo_paint_with_alpha(cairo, std::clamp(p.color.alpha, 0.0, 1.0));
    cairo_restore(cairo);
    g_object_unref(pixbuf);
  }
}

// A rounded rectangle with a radius per corner: top-leading, top-trailing,
// bottom-trailing, bottom-leading, each at most half the shorter side.
void roundedRect(cairo_t* cairo, double x, double y, double w, double h, std::array<double, 4> r) {
  const double most = std::max(0.0, std::min(w, h) / 2);
  for (double& one : r) one = std::clamp(one, 0.0, most);
  constexpr double quarter = std::numbers::pi / 2;
  cairo_new_sub_path(cairo);
  cairo_arc(cairo, x + w - r[1], y + r[1], r[1], -quarter, 0);
  cairo_arc(cairo, x + w - r[2], y + h - r[2], r[2], 0, quarter);
  cairo_arc(cairo, x + r[3], y + h - r[3], r[3], quarter, 2 * quarter);
  cairo_arc(cairo, x + r[0], y + r[0], r[0], 2 * quarter, 3 * quarter);
  cairo_close_path(cairo);
}

void ellipse(cairo_t* cairo, double cx, double cy, double rx, double ry) {
  if (rx <= 0 || ry <= 0) return;
  cairo_save(cairo);
  cairo_translate(cairo, cx, cy);
  cairo_scale(cairo, rx, ry);
  cairo_new_sub_path(cairo);
  cairo_arc(cairo, 0, 0, 1, 0, 2 * std::numbers::pi);
  cairo_restore(cairo);
}

// A path in its own box, scaled into the drawing's box keeping its aspect
// and centred, as an SVG view box meets its viewport.
void path(cairo_t* cairo, const Shape& shape, double width, double height) {
  const double pw = std::max(shape.pathSize.width, 1.0);
  const double ph = std::max(shape.pathSize.height, 1.0);
  const double scale = std::min(width / pw, height / ph);
  cairo_translate(cairo, (width - pw * scale) / 2, (height - ph * scale) / 2);
  cairo_scale(cairo, scale, scale);
  for (const PathElement& e : shape.path) {
    switch (e.op) {
      case PathElement::Op::move:
        cairo_move_to(cairo, e.point.x, e.point.y);
        break;
      case PathElement::Op::line:
        cairo_line_to(cairo, e.point.x, e.point.y);
        break;
      case PathElement::Op::close:
        cairo_close_path(cairo);
        break;
      case PathElement::Op::arc: {
        const double from = e.startAngle * std::numbers::pi / 180;
        const double to = e.endAngle * std::numbers::pi / 180;
        // Angles grow clockwise on a y-down surface; a clockwise arc of the
        // views' coordinates turns the other way.
        if (e.clockwise)
          cairo_arc_negative(cairo, e.point.x, e.point.y, e.radius, from, to);
        else
          cairo_arc(cairo, e.point.x, e.point.y, e.radius, from, to);
        break;
      }
      case PathElement::Op::roundedRect:
        roundedRect(cairo, e.point.x, e.point.y, e.size.width, e.size.height, {e.radius, e.radius, e.radius, e.radius});
        break;
      case PathElement::Op::ellipse:
        ellipse(cairo, e.point.x + e.size.width / 2, e.point.y + e.size.height / 2, e.size.width / 2,
                e.size.height / 2);
        break;
    }
  }
}

void outline(cairo_t* cairo, const Shape& shape, double inset, double width, double height) {
  const double x = inset, y = inset, w = std::max(0.0, width - 2 * inset), h = std::max(0.0, height - 2 * inset);
  switch (shape.kind) {
    case Shape::Kind::rectangle:
      cairo_rectangle(cairo, x, y, w, h);
      break;
    case Shape::Kind::roundedRectangle: {
      const double r = shape.cornerRadius;
      roundedRect(cairo, x, y, w, h, shape.radii ? *shape.radii : std::array<double, 4>{r, r, r, r});
      break;
    }
    case Shape::Kind::capsule: {
      const double r = std::min(w, h) / 2;
      roundedRect(cairo, x, y, w, h, {r, r, r, r});
      break;
    }
    case Shape::Kind::circle:
    case Shape::Kind::ellipse:
      ellipse(cairo, width / 2, height / 2, w / 2, h / 2);
      break;
    case Shape::Kind::path:
      path(cairo, shape, width, height);
      break;
  }
}

cairo_pattern_t* gradientPattern(const LinearGradient& gradient, double width, double height) {
  cairo_pattern_t* pattern = cairo_pattern_create_linear(gradient.start.x * width, gradient.start.y * height,
                                                         gradient.end.x * width, gradient.end.y * height);
  for (const GradientStop& stop : gradient.stops) {
    cairo_pattern_add_color_stop_rgba(pattern, stop.location, stop.color.red, stop.color.green, stop.color.blue,
                                      stop.color.alpha);
  }
  return pattern;
}

void shapePaint(cairo_t* cairo, const Paint& p, double width, double height) {
  const StrokeStyle& stroke = p.paint.stroke;
  const bool fill = p.paint.mode == ShapePaint::Mode::fill;
  const double inset = p.paint.mode == ShapePaint::Mode::strokeInside ? stroke.width / 2 : 0;
  cairo_save(cairo);
  outline(cairo, p.shape, inset, width, height);
  cairo_restore(cairo);
  cairo_pattern_t* pattern = nullptr;
  if (const auto* gradient = std::get_if<LinearGradient>(&p.paint.paint)) {
    pattern = gradientPattern(*gradient, width, height);
    cairo_set_source(cairo, pattern);
  } else {
    source(cairo, p.color);
  }
  if (fill) {
    cairo_fill(cairo);
  } else {
    // A path's stroke is as wide as its own units say, scaled with it.
    double scale = 1;
    if (p.shape.kind == Shape::Kind::path) {
      scale = std::min(width / std::max(p.shape.pathSize.width, 1.0), height / std::max(p.shape.pathSize.height, 1.0));
    }
    cairo_set_line_width(cairo, stroke.width * scale);
    static constexpr cairo_line_cap_t caps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE};
    static constexpr cairo_line_join_t joins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL};
    cairo_set_line_cap(cairo, caps[static_cast<int>(stroke.cap)]);
    cairo_set_line_join(cairo, joins[static_cast<int>(stroke.join)]);
    cairo_set_miter_limit(cairo, stroke.miterLimit);
    if (!stroke.dash.empty()) {
      std::vector<double> dash;
      for (double d : stroke.dash) dash.push_back(d * scale);
      cairo_set_dash(cairo, dash.data(), static_cast<int>(dash.size()), 0);
    }
    cairo_stroke(cairo);
  }
  if (pattern != nullptr) cairo_pattern_destroy(pattern);
}

}  // namespace

bool samePaint(const Paint& a, const Paint& b) {
  return a.kind == b.kind && a.shape == b.shape && a.paint.mode == b.paint.mode && a.paint.stroke == b.paint.stroke &&
         a.paint.paint == b.paint.paint && a.color == b.color && a.gradient == b.gradient && a.selected == b.selected &&
         a.svg == b.svg;
}

Color resolve(const Foreground& foreground) {
  if (const auto* color = std::get_if<Color>(&foreground)) return *color;
  switch (std::get<HierarchicalLevel>(foreground)) {
    case HierarchicalLevel::primary:
      return {0, 0, 0, 0.85};
    case HierarchicalLevel::secondary:
      return {0, 0, 0, 0.5};
    case HierarchicalLevel::tertiary:
      return {0, 0, 0, 0.26};
    case HierarchicalLevel::quaternary:
      return {0, 0, 0, 0.1};
  }
  return {0, 0, 0, 1};
}

void paint(cairo_t* cairo, const Paint& p, double width, double height) {
  switch (p.kind) {
    case Paint::Kind::shape:
      shapePaint(cairo, p, width, height);
      break;
    case Paint::Kind::fill:
      source(cairo, p.color);
      cairo_paint(cairo);
      break;
    case Paint::Kind::gradient: {
      cairo_pattern_t* pattern = gradientPattern(p.gradient, width, height);
      cairo_set_source(cairo, pattern);
      cairo_paint(cairo);
      cairo_pattern_destroy(pattern);
      break;
    }
    case Paint::Kind::divider:
      source(cairo, {0, 0, 0, 0.1});
      cairo_paint(cairo);
      break;
    case Paint::Kind::modalDim:
      source(cairo, {0, 0, 0, 0.2});
      cairo_paint(cairo);
      break;
    case Paint::Kind::modalCard:
      roundedRect(cairo, 0, 0, width, height, {10, 10, 10, 10});
      source(cairo, {1, 1, 1, 1});
      cairo_fill(cairo);
      break;
    case Paint::Kind::segments:
      // A grey track, so that the chosen segment's white shows on a white
      // card too, with a hairline round the chosen one.
      roundedRect(cairo, 0.5, 0.5, width - 1, height - 1, {6, 6, 6, 6});
      source(cairo, {0, 0, 0, 0.07});
      cairo_fill_preserve(cairo);
      source(cairo, {0.73, 0.73, 0.73, 1});
      cairo_set_line_width(cairo, 1);
      cairo_stroke(cairo);
      if (p.selected) {
        const auto& s = *p.selected;
        roundedRect(cairo, s[0] + 0.5, s[1] + 0.5, s[2] - 1, s[3] - 1, {5, 5, 5, 5});
        source(cairo, {1, 1, 1, 1});
        cairo_fill_preserve(cairo);
        source(cairo, {0, 0, 0, 0.25});
        cairo_set_line_width(cairo, 1);
        cairo_stroke(cairo);
      }
      break;
    case Paint::Kind::symbol:
      symbol(cairo, p, width, height);
      break;
  }
}

}  // namespace VelunorPlatform::Views::Gtk
