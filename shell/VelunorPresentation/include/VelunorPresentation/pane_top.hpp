#pragma once

#include <optional>
#include <string>

#include "VelunorPlatform/Views/Nodes/node.hpp"

namespace VelunorPresentation {

// The heading bar at the top of a main-window pane: the title, marked as a
// header, an optional quieter subtitle beside it, and the pane's own view
// (a chip, a field, a button) pushed to the trailing end. Without a
// trailing view nothing is drawn there.
struct PaneTop {
  std::string title;
  std::optional<std::string> subtitle;
  std::optional<VelunorPlatform::Views::Node> trailing;
  VelunorPlatform::Views::Node body() const;
};

}  // namespace VelunorPresentation
