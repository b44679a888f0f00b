#include "css_values.hpp"

#include <fmt/format.h>

#include <cmath>
#include <numbers>

namespace VelunorPlatform::Views {

std::string number(double value) { return fmt::format("{:.6g}", value); }

std::string cssColor(const Color& c) {
  return fmt::format("rgba({},{},{},{})", std::lround(c.red * 255), std::lround(c.green * 255),
                     std::lround(c.blue * 255), number(c.alpha));
}

std::string cssForeground(const Foreground& foreground) {
  if (const auto* color = std::get_if<Color>(&foreground)) return cssColor(*color);
  switch (std::get<HierarchicalLevel>(foreground)) {
    case HierarchicalLevel::primary:
      return "rgba(0,0,0,0.85)";
    case HierarchicalLevel::secondary:
      return "rgba(0,0,0,0.5)";
    case HierarchicalLevel::tertiary:
      return "rgba(0,0,0,0.26)";
    case HierarchicalLevel::quaternary:
      return "rgba(0,0,0,0.1)";
  }
  return "black";
}

std::string cssGradient(const LinearGradient& gradient) {
  const double angle =
      std::atan2(gradient.end.x - gradient.start.x, gradient.start.y - gradient.end.y) * 180 / std::numbers::pi;
  std::string css = fmt::format("linear-gradient({}deg", number(angle));
  for (const GradientStop& stop : gradient.stops)
    css += "," + cssColor(stop.color) + " " + number(stop.location * 100) + "%";
  return css + ")";
}

std::string cssString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n' || c == '\r') {
      out += "\\a ";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace VelunorPlatform::Views
