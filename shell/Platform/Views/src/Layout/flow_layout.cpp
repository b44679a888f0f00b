#include "VelunorPlatform/Views/Layout/flow_layout.hpp"

#include <algorithm>

namespace VelunorPlatform::Views {

FlowArrangement arrangeFlow(std::span<const Size> children, double width, double spacing) {
  FlowArrangement result;
  result.origins.reserve(children.size());
  double x = 0;
  double y = 0;
  double lineHeight = 0;
  for (const Size& child : children) {
    if (x > 0 && x + child.width > width) {
      y += lineHeight + spacing;
      lineHeight = 0;
      x = 0;
    }
    result.origins.push_back({x, y});
    x += child.width + spacing;
    result.width = std::max(result.width, x - spacing);
    lineHeight = std::max(lineHeight, child.height);
  }
  result.height = y + lineHeight;
  return result;
}

}  // namespace VelunorPlatform::Views
