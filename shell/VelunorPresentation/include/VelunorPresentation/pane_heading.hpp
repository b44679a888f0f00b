#pragma once

#include <string>

#include "VelunorPlatform/Views/Nodes/node.hpp"

namespace VelunorPresentation {

// A pane that is only its heading bar over an empty surface: what the main
// window shows for a pane whose store the application does not have.
struct PaneHeading {
  std::string title;
  VelunorPlatform::Views::Node body() const;
};

}  // namespace VelunorPresentation
