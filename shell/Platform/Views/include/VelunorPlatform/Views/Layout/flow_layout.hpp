#pragma once

#include <span>
#include <vector>

#include "VelunorPlatform/Views/Layout/geometry.hpp"

namespace VelunorPlatform::Views {

// Where a flow layout puts its children: left to right in lines, a new line
// when the next child would cross the width, like words in a paragraph.
struct FlowArrangement {
  std::vector<Point> origins;  // one per child, in child order
  double width = 0;            // the widest line, not the available width
  double height = 0;
  friend bool operator==(const FlowArrangement&, const FlowArrangement&) = default;
};

// Lines are top-aligned and as high as their tallest child; `spacing` is the
// gap between neighbours on a line and between lines. A child ending exactly
// at `width` stays on its line; a line's first child never moves, however
// wide. An open width (infinity) keeps everything on one line.
FlowArrangement arrangeFlow(std::span<const Size> children, double width, double spacing);

}  // namespace VelunorPlatform::Views
