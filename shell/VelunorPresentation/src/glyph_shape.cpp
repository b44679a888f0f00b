#include "VelunorPresentation/glyph_shape.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "VelunorPresentation/setup_style.hpp"

namespace VelunorPresentation {

namespace {

using VelunorPlatform::Views::PathElement;
using VelunorPlatform::Views::Point;
using Op = PathElement::Op;
namespace Views = VelunorPlatform::Views;

constexpr double pi = std::numbers::pi;
constexpr double degrees(double radians) { return radians * 180 / pi; }

// The point a path would continue from, if any.
std::optional<Point> currentPoint(const std::vector<PathElement>& path) {
  std::optional<Point> subpathStart;
  std::optional<Point> current;
  for (const PathElement& e : path) {
    switch (e.op) {
      case Op::move:
        subpathStart = current = e.point;
        break;
      case Op::line:
        current = e.point;
        break;
      case Op::close:
        current = subpathStart;
        break;
      case Op::arc: {
        const double end = e.endAngle * pi / 180;
        current = Point{e.point.x + e.radius * std::cos(end), e.point.y + e.radius * std::sin(end)};
        break;
      }
      // A closed figure of its own: it ends where it began.
      case Op::roundedRect:
        current = Point{e.point.x + e.radius, e.point.y};
        subpathStart = current;
        break;
      case Op::ellipse:
        current = Point{e.point.x + e.size.width, e.point.y + e.size.height / 2};
        subpathStart = current;
        break;
    }
  }
  return current;
}

struct Builder {
  std::vector<PathElement> path;
  Builder& M(double x, double y) {
    path.push_back({Op::move, {x, y}, {}, 0, 0, 0, false});
    return *this;
  }
  Builder& L(double x, double y) {
    path.push_back({Op::line, {x, y}, {}, 0, 0, 0, false});
    return *this;
  }
  Builder& Z() {
    path.push_back({Op::close, {}, {}, 0, 0, 0, false});
    return *this;
  }
  // The continuous and circular corners draw alike here; the path keeps the geometry.
  Builder& RR(double x, double y, double w, double h, double r) {
    path.push_back({Op::roundedRect, {x, y}, {w, h}, r, 0, 0, false});
    return *this;
  }
  Builder& E(double x, double y, double w, double h) {
    path.push_back({Op::ellipse, {x, y}, {w, h}, 0, 0, 0, false});
    return *this;
  }
  Builder& ARC(double cx, double cy, double r, double a0, double a1, bool clockwise) {
    path.push_back({Op::arc, {cx, cy}, {}, r, degrees(a0), degrees(a1), clockwise});
    return *this;
  }
  Builder& SVG(double x, double y, double r, bool sweep) {
    addSVGArc(path, {x, y}, r, sweep);
    return *this;
  }
};

std::vector<PathElement> commands(GlyphSymbol symbol) {
  Builder b;
  switch (symbol) {
    case GlyphSymbol::wave:
      b.M(3, 11).L(3, 13).M(7, 7.5).L(7, 16.5).M(11, 4.5).L(11, 19.5).M(15, 8.5).L(15, 15.5).M(19, 10.5).L(19, 13.5);
      break;
    case GlyphSymbol::lock:
      b.RR(5, 10.5, 14, 10, 2.2).M(8.2, 10.5).L(8.2, 7.8).ARC(12, 7.8, 3.8, pi, 0, false).L(15.8, 10.5);
      break;
    case GlyphSymbol::check:
      b.M(5, 12.5).L(9.5, 17).L(19, 7);
      break;
    case GlyphSymbol::mic:
      b.RR(9, 2.5, 6, 11, 3).M(5.5, 11).SVG(18.5, 11, 6.5, false).M(12, 17.5).L(12, 21);
      break;
    case GlyphSymbol::micOff:
      b.M(9, 5.5).SVG(15, 5.5, 3, true).L(15, 10.5);
      b.M(9, 9.5).L(9, 10.5).SVG(13.6, 13.1, 3, false);
      b.M(5.5, 11).SVG(15.7, 16.3, 6.5, false);
      b.M(18.5, 11).L(18.5, 11);
      b.M(12, 17.5).L(12, 21).M(4, 3).L(20, 21);
      break;
    case GlyphSymbol::key:
      b.RR(2.5, 6, 19, 12, 2.4)
          .M(6, 10)
          .L(6.01, 10)
          .M(9.5, 10)
          .L(9.51, 10)
          .M(13, 10)
          .L(13.01, 10)
          .M(16.5, 10)
          .L(16.51, 10);
      b.M(6, 13.6).L(18, 13.6);
      break;
    case GlyphSymbol::x:
      b.M(6, 6).L(18, 18).M(18, 6).L(6, 18);
      break;
    case GlyphSymbol::warn:
      b.M(12, 4).L(2.8, 20).L(21.2, 20).Z().M(12, 10).L(12, 14.4).M(12, 17.2).L(12.01, 17.2);
      break;
    case GlyphSymbol::laptop:
      b.RR(4, 5, 16, 11, 1.8).M(2.5, 19).L(21.5, 19);
      break;
    case GlyphSymbol::gear:
      b.E(9, 9, 6, 6).E(5, 5, 14, 14);
      for (int k = 0; k < 8; ++k) {
        const double theta = k * pi / 4;
        b.M(12 + 7 * std::cos(theta), 12 + 7 * std::sin(theta))
            .L(12 + 9.5 * std::cos(theta), 12 + 9.5 * std::sin(theta));
      }
      break;
    case GlyphSymbol::arrowUp:
      b.M(12, 19).L(12, 5).M(6, 11).L(12, 5).L(18, 11);
      break;
    case GlyphSymbol::arrowRight:
      b.M(5, 12).L(19, 12).M(13, 6).L(19, 12).L(13, 18);
      break;
    case GlyphSymbol::wifi:
      b.M(9.1716, 16.1716).ARC(12, 19, 4, 5 * pi / 4, 7 * pi / 4, false);
      b.M(6.3432, 13.3432).ARC(12, 19, 8, 5 * pi / 4, 7 * pi / 4, false);
      b.M(3.5148, 10.5148).ARC(12, 19, 12, 5 * pi / 4, 7 * pi / 4, false);
      b.M(12, 19).L(12.01, 19);
      break;
    case GlyphSymbol::battery:
      b.RR(2.5, 7.5, 17, 9, 2.5).M(21.5, 10.5).L(21.5, 13.5);
      break;
  }
  return std::move(b.path);
}

}  // namespace

void addSVGArc(std::vector<PathElement>& path, Point to, double radius, bool sweep) {
  const auto from = currentPoint(path);
  if (!from) return;
  const double dx = (from->x - to.x) * 0.5;
  const double dy = (from->y - to.y) * 0.5;
  const double d2 = dx * dx + dy * dy;
  if (!(d2 > 0)) return;
  double k = std::sqrt(std::max(radius * radius - d2, 0.0) / d2);
  if (!sweep) k = -k;
  const double cx = (to.x + from->x) * 0.5 + dy * k;
  const double cy = (to.y + from->y) * 0.5 - dx * k;
  const double a0 = std::atan2(from->y - cy, from->x - cx);
  const double a1 = std::atan2(to.y - cy, to.x - cx);
  path.push_back({Op::arc, {cx, cy}, {}, radius, degrees(a0), degrees(a1), !sweep});
}

Views::Shape glyphPath(GlyphSymbol symbol, Point origin, Views::Size size) {
  const double s = std::min(size.width, size.height) / 24;
  const auto map = [&](Point p) { return Point{s * (p.x + origin.x), s * (p.y + origin.y)}; };
  Views::Shape shape;
  shape.kind = Views::Shape::Kind::path;
  shape.pathSize = size;
  for (PathElement e : commands(symbol)) {
    e.point = map(e.point);
    e.size = {e.size.width * s, e.size.height * s};
    e.radius *= s;
    shape.path.push_back(e);
  }
  return shape;
}

Views::Node glyphNode(GlyphSymbol symbol, double side, double lineWidth, Views::Foreground colour) {
  Views::ShapePaint paint;
  paint.mode = Views::ShapePaint::Mode::stroke;
  paint.paint = colour;
  paint.stroke = Views::StrokeStyle{lineWidth, Views::LineCap::round, Views::LineJoin::round, 10, {}};
  return Views::shape(glyphPath(symbol, {0, 0}, {side, side}), paint).frame(side, side).accessibilityHidden();
}

Views::Node GlyphTile::body() const {
  namespace Tokens = VelunorDesignTokens::VelunorTokens;
  const Views::Color ink = velunor ? SetupStyle::brandAccent : Tokens::Colours::primary;
  const Views::Color fill = velunor ? SetupStyle::brandFill : Tokens::Colours::quaternaryFill;
  const Views::Color edge = velunor ? SetupStyle::brandLine : SetupStyle::line;
  Views::ShapePaint border;
  border.mode = Views::ShapePaint::Mode::strokeInside;
  border.paint = Views::Foreground{edge};
  border.stroke.width = 1;
  return Views::zstack(
             {glyphNode(symbol, size.glyph, glyphStrokeWidth(size.glyph, size.stroke), Views::Foreground{ink})})
      .frame(size.side, size.side)
      .background(Views::shape(Views::roundedRectangle(size.radius),
                               Views::ShapePaint{Views::ShapePaint::Mode::fill, Views::Foreground{fill}, {}}))
      .overlay(Views::shape(Views::roundedRectangle(size.radius), border))
      .accessibilityHidden();
}

}  // namespace VelunorPresentation
