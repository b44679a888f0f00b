#pragma once

#include <string>
#include <string_view>

#include "VelunorPlatform/Views/Nodes/style.hpp"

// The values a page's styles and drawings are written in.
namespace VelunorPlatform::Views {

// A number as CSS and SVG take it: at most six significant digits.
std::string number(double value);
std::string cssColor(const Color& c);
std::string cssForeground(const Foreground& foreground);
std::string cssGradient(const LinearGradient& gradient);
// Text as a CSS string, for font names and addresses.
std::string cssString(std::string_view text);

}  // namespace VelunorPlatform::Views
