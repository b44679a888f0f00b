#pragma once

#include <string>

#include "VelunorPlatform/Views/Nodes/node.hpp"

namespace VelunorPlatform::Views {

// A shape node drawn in its box: an SVG drawing (its gradient numbered from
// `gradients`, which it counts on), or a box with four corner radii and a
// border, which SVG's rectangle cannot draw.
std::string shapeMarkup(const Node& node, int& gradients);

}  // namespace VelunorPlatform::Views
